#pragma once

namespace kestrova::server {

class Database;
class Router;

// "health": a round trip to the database, 200 {"status":"ok"} or 503 with a "message" (for a
// load balancer or a monitor). "health/live": a fixed answer that touches nothing, the floor the
// benchmark measures the service's own routes against.
void installHealthRoutes(Router& router, Database& database);

}  // namespace kestrova::server
