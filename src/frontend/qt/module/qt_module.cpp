// The entry points of the window module; everything else in it is hidden.
#include "frontend/qt/module/qt_module.h"

#include "frontend/qt/run_qt.h"

extern "C" {

__attribute__((visibility("default"))) const char* tamix_qt_module_stamp() {
    static const std::string stamp = tamix::QtModuleStamp();
    return stamp.c_str();
}

__attribute__((visibility("default"))) int tamix_qt_module_run(const tamix::QtModuleCall* call) {
    return tamix::RunQt(call->argc, call->argv, *call->platform, call->appFolder);
}

}  // extern "C"
