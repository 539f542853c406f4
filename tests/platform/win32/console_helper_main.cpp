// The launcher's helper modes alone (`--send-ctrl-c PID`, `--console-window PID`), for the tests of
// the processes and console windows that run them.
#include "platform/win32/ctrl_c_sender.h"

int wmain(int argc, wchar_t** argv) {
    return platform::RunHelperMode(argc, argv).value_or(1);
}
