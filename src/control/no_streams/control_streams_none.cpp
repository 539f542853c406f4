// For a transport that does not stream yet (the named pipe): a streaming command gets its answer
// and the connection ends as after any other; nothing is published.
#include "control/control_server.h"

namespace control {

void ControlServer::Publish(const std::string& stream, const std::string& line) {
    (void)stream;
    (void)line;
}

std::size_t ControlServer::StreamCount(const std::string& stream) const {
    (void)stream;
    return 0;
}

}  // namespace control
