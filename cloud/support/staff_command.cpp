/*
 * Carries out the staff's list and reply subcommands on the database and object store directly,
 * without going through the server's API. The arguments are first parsed into Flags against the
 * options the subcommand allows; then open_desk opens both stores and builds a Desk on them, and
 * list or reply uses it and prints the result. Parsing and the check for required options come
 * before the opening, so a wrong command line touches no data. Results go to `out` and problems to
 * `err`.
 */
#include "cloud/support/staff_command.hpp"

#include <algorithm>
#include <map>
#include <optional>

#include "cloud/crypto/secrets.hpp"
#include "cloud/server/app.hpp"
#include "cloud/server/config.hpp"
#include "cloud/support/desk.hpp"

namespace tessaray::cloud::support {
namespace {

// Options as parsed, keyed without their dashes. A repeated option keeps its last value, except
// attach, whose values are all kept in order.
struct Flags {
  std::map<std::string, std::string> values;
  std::vector<std::string> attachments;
  bool resolve = false;
};

// Accepts both `--name=value` and `--name value`. An empty result means that the reason is already
// written to `err`.
std::optional<Flags> parse(const std::vector<std::string>& args, const std::vector<std::string>& allowed,
                           std::ostream& err) {
  Flags flags;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const auto& arg = args[i];
    if (!arg.starts_with("--")) {
      err << "tessaray-cloud: unexpected argument \"" << arg << "\"\n";
      return std::nullopt;
    }
    std::string name = arg.substr(2), value;
    // The split is at the first '=', so `--body=a=b` gives the value "a=b".
    const auto eq = name.find('=');
    if (eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    // Checked before a value is looked for, so an unknown option at the end of the line is
    // reported as unknown, not as lacking a value.
    if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
      err << "tessaray-cloud: unknown option --" << name << "\n";
      return std::nullopt;
    }
    // The bare option takes no value, so the argument after it is read as an option of its own.
    if (name == "resolve" && eq == std::string::npos) {
      flags.resolve = true;
      continue;
    }
    // Whether a value was given depends on the '=', not on the value being non-empty: `--body=`
    // passes with an empty text.
    if (eq == std::string::npos) {
      if (i + 1 >= args.size()) {
        err << "tessaray-cloud: " << arg << " needs a value\n";
        return std::nullopt;
      }
      // Moving `i` on keeps the loop from reading the value as an option, so a value may itself
      // begin with "--".
      value = args[++i];
    }
    if (name == "attach")
      flags.attachments.push_back(value);
    else
      flags.values[name] = value;
  }
  return flags;
}

// Text of a ticket on one line of the listing: control characters become spaces.
std::string one_line(std::string text) {
  // Without the cast, non-ASCII bytes would be negative where char is signed and would turn into
  // spaces. A tab or line break left in would split a listing row.
  for (auto& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  return text;
}

// The desk is built on the other two, and the object store on the database. Members are destroyed
// in reverse order, so keep this order.
struct Opened {
  std::unique_ptr<store::Database> db;
  std::unique_ptr<blob::ObjectStore> objects;
  std::unique_ptr<Desk> desk;
};

Opened open_desk(const Flags& flags) {
  const auto it = flags.values.find("data");
  server::DataDir dir(it != flags.values.end() ? std::filesystem::path(it->second)
                                               : server::default_data_dir());
  Opened o;
  const auto database = flags.values.find("database");
  o.db = server::open_database(dir, database != flags.values.end() ? database->second : std::string());
  // Files are stored, never signed, here: the server signs their addresses when it answers.
  auto config = server::default_config();
  // Options that were given replace the defaults. The credentials file is set apart below because
  // its field is a path, not a string.
  for (const auto& [flag, field] : {std::pair{"objects", &config.objects},
                                    {"s3-endpoint", &config.s3_endpoint},
                                    {"s3-region", &config.s3_region}})
    if (const auto v = flags.values.find(flag); v != flags.values.end()) *field = v->second;
  if (const auto v = flags.values.find("s3-credentials"); v != flags.values.end())
    config.s3_credentials_file = v->second;
  o.objects = server::open_object_store(config, dir, *o.db);
  o.desk = std::make_unique<Desk>(*o.db, *o.objects, Desk::Lifetimes{});
  return o;
}

// One line per ticket with tabs between the fields. No open tickets print nothing and still count
// as success.
int list(const Flags& flags, std::ostream& out) {
  auto opened = open_desk(flags);
  for (const auto& t : opened.desk->open_tickets())
    out << t.id << '\t' << t.status << '\t' << t.last_activity_at << '\t' << one_line(t.user_email) << '\t'
        << t.category << '\t' << one_line(t.subject) << '\n';
  return 0;
}

int reply(const Flags& flags, std::ostream& out, std::ostream& err) {
  // Only presence is tested here. `--body ""` goes on to the desk, which refuses it with status 1
  // instead of 2.
  for (const char* required : {"ticket", "body"})
    if (!flags.values.contains(required)) {
      err << "tessaray-cloud: --" << required << " is required\n"
          << "usage: " << support_usage << "\n";
      return 2;
    }
  Desk::StaffReply r;
  r.ticket_id = flags.values.at("ticket");
  r.body = flags.values.at("body");
  if (const auto it = flags.values.find("name"); it != flags.values.end()) r.author_name = it->second;
  for (const auto& f : flags.attachments) r.files.emplace_back(f);
  r.resolve = flags.resolve;
  auto opened = open_desk(flags);
  // Holds either the ticket's new status or the text of the refusal.
  const auto status = opened.desk->staff_reply(r);
  if (!status) {
    err << "tessaray-cloud: " << status.error() << "\n";
    return 1;
  }
  out << "replied to ticket " << r.ticket_id << " (" << *status << ")\n";
  return 0;
}

}  // namespace

int run_support_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const std::string sub = args.empty() ? "" : args[0];
  // An empty argument list has no element to skip, so the range then starts at the end.
  const std::vector<std::string> rest(args.empty() ? args.end() : args.begin() + 1, args.end());
  std::optional<Flags> flags;
  if (sub == "list")
    flags = parse(rest, {"data", "database", "objects", "s3-endpoint", "s3-region", "s3-credentials"}, err);
  else if (sub == "reply")
    flags = parse(rest,
                  {"data", "database", "objects", "s3-endpoint", "s3-region", "s3-credentials", "ticket",
                   "body", "name", "attach", "resolve"},
                  err);
  // Reached without flags when the subcommand is missing or unknown, or when parse has refused an
  // option.
  if (!flags) {
    err << "usage: " << support_usage << "\n";
    return 2;
  }
  try {
    // Flags are set for list and reply only, so anything but list is reply here.
    return sub == "list" ? list(*flags, out) : reply(*flags, out, err);
  } catch (const std::exception& e) {
    err << "tessaray-cloud: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace tessaray::cloud::support
