#pragma once

#include <benchmark/benchmark.h>

#include <memory>

#include "shell/opcje.h"
#include "tests/support/stage_call.h"

// What the benchmarks of whole phases share: a stage called on its own, as
// the tests call it, against a CRM database of its own.
namespace zv::bench {

// A fresh CRM database on the private Firebird server (started once, when it
// does not run yet) and an import thread with `options`, which reach the source.
std::unique_ptr<test::StageCall> FreshStageCall(const TOpcjeGImp& options);

// True when the stage ran through; otherwise the benchmark is skipped with
// the first error text the CRM heard, or with the stop.
bool StageRanThrough(benchmark::State& state, test::StageCall& call);

}  // namespace zv::bench
