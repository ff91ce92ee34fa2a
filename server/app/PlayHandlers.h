#pragma once
// /play/: the browser program (the folder apps/zavelle-web builds), served from the same
// origin as the score server, so the page posts its registrations here without CORS.
#include <httplib.h>

#include <string>

namespace zavelle::server {

// `bundle` is the folder with index.html and the files it names; empty: /play/ is 404.
void installPlayRoutes(httplib::Server& server, const std::string& bundle);

}  // namespace zavelle::server
