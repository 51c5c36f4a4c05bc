// The publisher keys the host knows without being told: the project's own
// catalogue key (the base64 of its 64-byte P-256 public key, X then Y), the
// default of the catalogue keys in config.ini. Its private half is kept by
// the project, away from this repository and the catalogue's server.
#pragma once

namespace lmf {

inline constexpr const char* kProjectCatalogueKey =
    "HVK0STlNfE5pJU1MocCMVTsgnJKflEqkVDHcSsZPUjkmmoFR+A8HHofBSwE3XUnzngE4Vi8rj8RXEkvXdkg/DQ==";

}  // namespace lmf
