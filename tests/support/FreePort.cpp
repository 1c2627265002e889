/*
 * Binds port 0 on the loopback address so the system picks an unused port, and answers 0 when that
 * bind fails.
 */
#include "FreePort.h"

#include <QHostAddress>
#include <QTcpServer>

namespace kestrova::test {

int freeLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
}

}  // namespace kestrova::test
