#pragma once
#include <string_view>
namespace tembro {
std::string_view window_title();
}
