#include "cli.h"
namespace tembro {
std::string_view window_title() { return "TEMBRO Electrical Engineering"; }
}
