// Submissions per client address: a bucket of `perMinute` (of one at least,
// so that a rate below one a minute still lets one through) that refills
// evenly over a minute. Kept by each server for the addresses it sees.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace snake {

class RateLimit {
 public:
  explicit RateLimit(double perMinute);

  // 0 when the address may go on now (and it is counted), else the seconds
  // until it may.
  int Take(const std::string& address, std::chrono::steady_clock::time_point now);

 private:
  struct Bucket {
    double tokens;
    std::chrono::steady_clock::time_point at;
  };
  double perMinute_;
  double burst_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace snake
