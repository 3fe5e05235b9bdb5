#include "hall/rate_limit.h"

#include <algorithm>
#include <cmath>

namespace snake {

namespace {

// Beyond this many addresses, those whose buckets are full again are
// forgotten: a full bucket is what a new address gets anyway.
constexpr size_t kAddressesKept = 10000;

}  // namespace

RateLimit::RateLimit(double perMinute) : perMinute_(perMinute), burst_(std::max(1.0, perMinute)) {}

int RateLimit::Take(const std::string& address, std::chrono::steady_clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto refilled = [&](const Bucket& bucket) {
    const double seconds = std::chrono::duration<double>(now - bucket.at).count();
    return std::min(burst_, bucket.tokens + seconds * perMinute_ / 60);
  };
  if (buckets_.size() > kAddressesKept)
    std::erase_if(buckets_, [&](const auto& item) { return refilled(item.second) >= burst_; });
  auto [it, added] = buckets_.try_emplace(address, Bucket{burst_, now});
  Bucket& bucket = it->second;
  bucket.tokens = refilled(bucket);
  bucket.at = now;
  if (bucket.tokens >= 1) {
    bucket.tokens -= 1;
    return 0;
  }
  return std::max(1, static_cast<int>(std::ceil((1 - bucket.tokens) * 60 / perMinute_)));
}

}  // namespace snake
