// The model global. A function-local static: other first users block until it
// is built, and a build that throws leaves it unbuilt for the next use.
#include "ee/model.h"

#include <tembro/embedded.h>

#include "vo/defect.h"
#include "vo/engine.h"
#include "vo/json.h"
#include "vo/pack.h"

namespace ee {
namespace {

vo::Engine build_model() {
    auto loaded = vo::load_pack(tembro::embedded_text("pack.json"));
    if (!loaded) {
        std::string why = "the bundled model data is valid: ";
        vo::append_json_string(why, loaded.error());
        vo::raise_defect("load_pack", why, __FILE__, __LINE__);
    }
    vo::Engine engine = std::move(*loaded);
    vo::bind_procedures(engine, &bind_procedure);
    return engine;
}

}  // namespace

const vo::Engine& model() {
    static const vo::Engine MODEL = build_model();
    return MODEL;
}

void force_model() { (void)model(); }

}  // namespace ee
