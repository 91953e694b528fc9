#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "source/source_connection.h"
#include "tests/support/standin_server.h"

namespace zv::test {

// One stand-in with the small dataset for the suite, and a fresh connection to it
// for every test.
class SourceTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = std::make_unique<StandinServer>(SmallDataset()); }
  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override {
    connection_.Open(server_->ConnectionString(), StandinServer::kUser, StandinServer::kPassword);
  }

  static std::unique_ptr<StandinServer> server_;
  SourceConnection connection_;
};

}  // namespace zv::test
