#pragma once

namespace kestrova::test {

// A TCP port on 127.0.0.1 that nothing listens on right now. Another program may take it before
// the caller binds it: callers that start a server retry with a new port when that happens.
int freeLoopbackPort();

}  // namespace kestrova::test
