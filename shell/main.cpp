// The importer's process: started by the CRM with -tavrol and its switches, it
// serves one import run through its control window and ends when told to close.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "platform/event_loop.h"
#include "platform/termination_signals.h"
#include "shell/command_line.h"
#include "shell/file_utils.h"
#include "shell/file_version.h"
#include "shell/main_form.h"
#include "shell/module_operations.h"
#include "source/dm_import_fppcs.h"
#include "target/data_module.h"

// Read back from the file by FileVersionText, for the run log.
[[gnu::used]] static const char kVersionStamp[] = ZV_FILE_VERSION_MARKER ZV_FILE_VERSION;

int main(int argc, char** argv) {
  zv::SetProcessParameters(std::vector<std::string>(argv + 1, argv + argc));
  // Without the launch switch this is not the CRM starting us: leave no trace.
  if (zv::ProcessParameters().size() < 2 || !zv::IsSwitch("tavrol")) return 0;
  zv::platform::ExitOnTerminationSignals();
  try {
    zv::platform::EventLoop loop;
    // The control window reaches the modules made below only through these.
    zv::ModuleOperations operations;
    zv::TZEVAZAVMain main_form(loop, operations);
    zv::CreateDMImportFPPCS(zv::SwitchValue("SHOW") == "1");
    try {
      zv::CreateDM(zv::DefaultTdmSettings(main_form.TargetPath(), zv::DebugMarkerPresent));
    } catch (const std::exception& e) {
      // Shown once more like any start-up error; the process goes on serving
      // the CRM without a target connection.
      zv::ShowDefaultErrorReport(e);
    }
    if (zv::IsRegularFile("debug2.txt") && zv::SwitchValue("SHOW") == "1") main_form.Show();
    if (main_form.DebugMode()) std::cerr << "window: " << (main_form.Visible() ? "visible" : "hidden") << std::endl;
    return loop.Run();
  } catch (const std::exception& e) {
    std::cerr << "zevazav: " << e.what() << std::endl;
    return 1;
  }
}
