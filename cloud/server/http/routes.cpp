#include "cloud/server/http/routes.hpp"

namespace tessaray::cloud::server::http {

Routes& Routes::Get(const std::string& p, Handler h) {
  return get_.plain.push_back({std::regex(p), std::move(h)}), *this;
}
Routes& Routes::Post(const std::string& p, Handler h) {
  return post_.plain.push_back({std::regex(p), std::move(h)}), *this;
}
Routes& Routes::Put(const std::string& p, Handler h) {
  return put_.plain.push_back({std::regex(p), std::move(h)}), *this;
}
Routes& Routes::Put(const std::string& p, ReaderHandler h) {
  return put_.readers.push_back({std::regex(p), std::move(h)}), *this;
}
Routes& Routes::Patch(const std::string& p, Handler h) {
  return patch_.plain.push_back({std::regex(p), std::move(h)}), *this;
}
Routes& Routes::Delete(const std::string& p, Handler h) {
  return delete_.plain.push_back({std::regex(p), std::move(h)}), *this;
}

const Routes::Table* Routes::table_of(const std::string& method) const {
  if (method == "GET" || method == "HEAD") return &get_;
  if (method == "POST") return &post_;
  if (method == "PUT") return &put_;
  if (method == "PATCH") return &patch_;
  if (method == "DELETE") return &delete_;
  return nullptr;
}

bool Routes::reads_body_itself(const Request& req) const {
  const auto* table = table_of(req.method);
  if (!table) return false;
  for (const auto& r : table->readers)
    if (std::regex_match(req.path, r.pattern)) return true;
  return false;
}

void Routes::dispatch(Request& req, Response& res, const httplib::ContentReader& reader) const {
  try {
    const auto* table = table_of(req.method);
    if (table) {
      for (const auto& r : table->readers)
        if (std::regex_match(req.path, req.matches, r.pattern)) {
          r.handler(req, res, reader);
          if (res.status == -1) res.status = 200;
          return;
        }
      for (const auto& r : table->plain)
        if (std::regex_match(req.path, req.matches, r.pattern)) {
          r.handler(req, res);
          if (res.status == -1) res.status = 200;
          return;
        }
    }
    res.status = 404;
  } catch (...) {
    res = Response{};
    res.status = 500;
    if (exception_handler_) exception_handler_(req, res, std::current_exception());
  }
}

}  // namespace tessaray::cloud::server::http
