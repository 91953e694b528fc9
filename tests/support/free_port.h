#pragma once

namespace zv::test {

// A TCP port on 127.0.0.1 nobody listens on: a connection to it is refused.
int FreePort();

}  // namespace zv::test
