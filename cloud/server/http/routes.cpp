/*
 * Keeps one ordered route table per method, picks the first route whose pattern takes the path,
 * and runs its handler. A lookup fills the request's captures, so it has to come before the
 * dispatch that hands the request over. The pointer it returns points into a table, and adding
 * another route to that table can invalidate it.
 */
#include "cloud/server/http/routes.hpp"

#include <algorithm>

namespace tessaray::cloud::server::http {

Routes& Routes::add(std::vector<Route>& table, const std::string& pattern, Handler plain,
                    ReaderHandler reader, std::size_t max_body) {
  Route route{PathPattern(pattern), std::move(plain), std::move(reader), max_body};
  if (route.reader) {
    // Handlers that read the body themselves are tried first.
    const auto after = std::find_if(table.begin(), table.end(), [](const Route& r) { return !r.reader; });
    // Goes behind the readers already there and ahead of the first plain route: adding R2 to [R1,
    // P1] gives [R1, R2, P1].
    table.insert(after, std::move(route));
  } else {
    table.push_back(std::move(route));
  }
  return *this;
}

Routes& Routes::Get(const std::string& p, Handler h, std::size_t max_body) {
  return add(get_, p, std::move(h), {}, max_body);
}
Routes& Routes::Post(const std::string& p, Handler h, std::size_t max_body) {
  return add(post_, p, std::move(h), {}, max_body);
}
Routes& Routes::Put(const std::string& p, Handler h, std::size_t max_body) {
  return add(put_, p, std::move(h), {}, max_body);
}
Routes& Routes::Put(const std::string& p, ReaderHandler h, std::size_t max_body) {
  return add(put_, p, {}, std::move(h), max_body);
}
Routes& Routes::Patch(const std::string& p, Handler h, std::size_t max_body) {
  return add(patch_, p, std::move(h), {}, max_body);
}
Routes& Routes::Delete(const std::string& p, Handler h, std::size_t max_body) {
  return add(delete_, p, std::move(h), {}, max_body);
}

const std::vector<Routes::Route>* Routes::table_of(const std::string& method) const {
  // HEAD shares the GET table, so a GET handler also runs for HEAD requests. Method names are
  // compared case-sensitively, and one without a table ends as a 404 in dispatch.
  if (method == "GET" || method == "HEAD") return &get_;
  if (method == "POST") return &post_;
  if (method == "PUT") return &put_;
  if (method == "PATCH") return &patch_;
  if (method == "DELETE") return &delete_;
  return nullptr;
}

const Routes::Route* Routes::find(Request& req) const {
  const auto* table = table_of(req.method);
  if (!table) return nullptr;
  for (const auto& r : *table)
    if (r.pattern.match(req.path, req.captures)) return &r;
  return nullptr;
}

void Routes::dispatch(const Route* route, const Request& req, Response& res,
                      const httplib::ContentReader& reader) const {
  try {
    if (!route) {
      res.status = 404;
      return;
    }
    if (route->reader)
      route->reader(req, res, reader);
    else
      route->plain(req, res);
    // -1 is the library's initial status, meaning the handler did not choose one.
    if (res.status == -1) res.status = 200;
  } catch (...) {
    // Throws away whatever the handler had set before it threw, so no half-built headers or body
    // leak into the error answer. The 500 stands unless the exception handler changes it.
    res = Response{};
    res.status = 500;
    if (exception_handler_) exception_handler_(req, res, std::current_exception());
  }
}

}  // namespace tessaray::cloud::server::http
