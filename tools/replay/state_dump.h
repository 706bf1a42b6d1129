// The state dump: one JSON object with the parts of the subsystems that exist.
#pragma once

#include <cstdint>
#include <string>

namespace replay {

std::string stateDumpJson(uint64_t frame);

}  // namespace replay
