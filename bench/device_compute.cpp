// Each device capability's worked example from request text to response
// text through the built-in model: read the request, compute (dispatcher,
// body, self-check) and write the response. Targets: a median under 5 µs per
// capability, under 20 µs for the series RLC step response.
//
// A capability whose procedure is not built yet answers INTERNAL_ERROR; its
// row then measures the engine's path alone and says so in its label.
#include "request_bench.h"

constexpr bench::NamedRequest kExamples[] = {
    {"inverting_amplifier",
     R"({"key":"inverting_amplifier","inputs":{"Rin":"10000 ohm","Rf":"47000 ohm","Vin":"0.5 V"},"target":null})"},
    {"noninverting_amplifier",
     R"({"key":"noninverting_amplifier","inputs":{"Rg":"10000 ohm","Rf":"90000 ohm","Vin":"0.2 V"},"target":null})"},
    {"difference_amplifier",
     R"({"key":"difference_amplifier","inputs":{"V1":"1 V","V2":"1.5 V","R1":"10000 ohm","R2":"100000 ohm","R3":"10000 ohm","R4":"100000 ohm"},"target":null})"},
    {"summing_amplifier",
     R"({"key":"summing_amplifier","inputs":{"V":"1, 2, -0.5","R":"10000, 20000, 10000","Rf":"100000 ohm"},"target":null})"},
    {"opamp_integrator",
     R"({"key":"opamp_integrator","inputs":{"R":"10000 ohm","C":"1e-06 F","Vin":"0.5 V","t":"0.005 s","V0":"0 V"},"target":null})"},
    {"diode_circuit",
     R"({"key":"diode_circuit","inputs":{"Vs":"5 V","R":"1000 ohm","Is":"1e-14 A","n":1,"VT":"0.02585 V"},"target":null})"},
    {"zener_regulator",
     R"({"key":"zener_regulator","inputs":{"Vin":"20 V","R":"1000 ohm","Vz":"12 V","RL":"2000 ohm"},"target":null})"},
    {"mosfet_saturation",
     R"({"key":"mosfet_saturation","inputs":{"kn":0.0002,"WL":10,"VGS":"2 V","VTH":"0.7 V","VDS":"5 V"},"target":null})"},
    {"bjt_divider_bias",
     R"({"key":"bjt_divider_bias","inputs":{"VCC":"12 V","R1":"10000 ohm","R2":"2200 ohm","RC":"3600 ohm","RE":"1000 ohm","beta":100,"VBE":"0.7 V"},"target":null})"},
    {"first_order_transient",
     R"({"key":"first_order_transient","inputs":{"V0":"0 V","Vf":"10 V","tau":"0.001 s","t":"0.002 s"},"target":null})"},
    {"first_order_time_to_value",
     R"({"key":"first_order_time_to_value","inputs":{"V0":"0 V","Vf":"10 V","tau":"0.002 s","v":"5 V"},"target":null})"},
    {"series_rlc_step",
     R"({"key":"series_rlc_step","inputs":{"R":"10 ohm","L":"0.1 H","C":"0.0001 F","V":"12 V","t":"0.005 s"},"target":null})"},
};

int main(int argc, char** argv) { return bench::run_requests(kExamples, argc, argv); }
