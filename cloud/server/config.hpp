#pragma once
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessaray::cloud::server {

// Everything the process can be told, with the build settings as defaults.
struct Config {
  std::string listen_host;
  int listen_port = 0;
  std::filesystem::path data_dir;
  // A PostgreSQL URL (postgresql://…) for the tables; empty keeps them in cloud.sqlite in data_dir.
  std::string database;
  // Where objects live: empty keeps them in data_dir; "s3://BUCKET" in that bucket of the S3
  // store at s3_endpoint, with the credentials of s3_credentials_file or, without one, of the
  // environment (s3_environment_credentials). Never on the command line.
  std::string objects;
  std::string s3_endpoint;
  std::string s3_region = "us-east-1";
  std::filesystem::path s3_credentials_file;
  // AWS_ACCESS_KEY_ID, AWS_SECRET_ACCESS_KEY and AWS_SESSION_TOKEN of the environment, by name
  // (only those set).
  std::map<std::string, std::string> s3_environment_credentials;
  // Public addresses; empty means "derived from the address actually bound".
  std::string public_base_url;
  std::string projects_storage_base_url;
  std::string support_storage_base_url;
  std::string oauth_client_id;
  std::chrono::seconds token_lifetime{3600};
  std::chrono::seconds refresh_token_lifetime{30 * 24 * 3600};
  std::chrono::seconds download_url_lifetime{15 * 60};
  std::chrono::seconds upload_url_lifetime{15 * 60};
  int worker_threads = 8;
  // Connections: how long one may idle between requests, how long a request's headers and its
  // body may take to arrive, and how many may be open at once (one more is answered 503).
  std::chrono::milliseconds keep_alive_timeout{5'000};
  std::chrono::milliseconds header_timeout{10'000};
  std::chrono::milliseconds body_timeout{120'000};
  int max_connections = 1000;
  // Layout workers of the run queue; 0 computes nothing here (workers of other processes do),
  // -1 means one per processor core.
  int run_workers = -1;
  // The length of a run worker's lease on its work; a dead worker's work waits that long.
  std::chrono::milliseconds run_lease{30'000};
  // Base addresses of the services that give a typical weather year for a place (PVGIS, and NASA
  // POWER when PVGIS fails); empty turns that service off.
  std::string pvgis_url = "https://re.jrc.ec.europa.eu/api/v5_3";
  std::string nasa_power_url = "https://power.larc.nasa.gov";

  // Fills the derived addresses once the real port is known.
  void resolve_addresses(int bound_port);
};

// Reads one environment variable (null when unset).
using EnvLookup = std::function<const char*(const char* name)>;

// The process's environment.
const char* process_environment(const char* name);

// The default data directory: $XDG_DATA_HOME/tessaray-cloud, else ~/.local/share/tessaray-cloud.
std::filesystem::path default_data_dir(const EnvLookup& env = process_environment);

// The build settings with what the environment says (docs/environment.md lists the variables):
// the data directory, TESSARAY_CLOUD_RUN_WORKERS as run_workers, TESSARAY_CLOUD_RUN_LEASE_MS as
// run_lease, and the S3 credentials. Flags applied afterwards override them.
Config default_config(const EnvLookup& env = process_environment);

// "host:port" with port 0 to 65535.
std::expected<std::pair<std::string, int>, std::string> parse_listen(const std::string& text);

// Applies `--name value` / `--name=value` flags of `serve`; unknown flags are errors.
std::expected<void, std::string> apply_serve_flags(Config& config, const std::vector<std::string>& args);

std::string serve_usage();

}  // namespace tessaray::cloud::server
