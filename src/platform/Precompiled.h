// Headers that nearly every translation unit pulls in; compiled once.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <glib.h>
#include <gio/gio.h>
#include <sigc++/sigc++.h>
#include <nlohmann/json.hpp>
#include <gtkmm.h>
#include <adwaita.h>
#include <webkit/webkit.h>
