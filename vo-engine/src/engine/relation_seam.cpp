// Formula capabilities reach relation solving through solve_relation. Until a
// solver is linked in its place (this file then goes away), a relation key is
// answered as a defect: the pack promised a formula that the build cannot solve.
#include "vo/engine.h"

namespace vo {

Response solve_relation(const Engine&, const Relation&, const std::vector<Input>&, const std::optional<std::string>&) {
    return response_internal_error();
}

}  // namespace vo
