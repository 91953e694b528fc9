#include "tests/source/source_fixture.h"

namespace zv::test {

std::unique_ptr<StandinServer> SourceTest::server_;

}  // namespace zv::test
