#pragma once
// DC circuits: the bodies and self-checks of
//   dc_node_voltages     netlist
//   thevenin_equivalent  netlist, node_a, node_b
//   norton_equivalent    netlist, node_a, node_b
//   nodal_voltages       A, b
//   mesh_currents        A, b
//   max_power_transfer   Vth, Rth
//   current_divider      I, R1, R2
// Bodies take the fetched inputs in that order and give a dict of outputs;
// checks take (inputs dict, outputs dict) and give the residual. Both throw
// PyError. Netlists use the node "0" as ground.
#include <span>

#include "procedures/real.h"
#include "vo/pyops.h"

namespace ee {

vo::Value dc_node_voltages(std::span<const vo::Value> args);
vo::Value dc_node_voltages_check(const vo::Value& inputs, const vo::Value& outputs);

// Vth and Rth between node_a (+) and node_b of a netlist: the open-circuit
// voltage, and the voltage a 1 A test current makes with the sources off.
struct TheveninPair {
    Real Vth;
    Real Rth;
};
TheveninPair solve_thevenin(const vo::Value& netlist, const vo::Value& node_a, const vo::Value& node_b);

// How far a claimed Thevenin pair (outputs "Vth", "Rth") is from the circuit
// of inputs "netlist", "node_a", "node_b", solved with and without a 1 A test
// current and every source on.
vo::Value thevenin_norton_check(const vo::Value& inputs, const vo::Value& equivalent);

vo::Value thevenin_equivalent(std::span<const vo::Value> args);
vo::Value thevenin_equivalent_check(const vo::Value& inputs, const vo::Value& outputs);

vo::Value norton_equivalent(std::span<const vo::Value> args);
vo::Value norton_equivalent_check(const vo::Value& inputs, const vo::Value& outputs);

vo::Value nodal_voltages(std::span<const vo::Value> args);
vo::Value nodal_voltages_check(const vo::Value& inputs, const vo::Value& outputs);

vo::Value mesh_currents(std::span<const vo::Value> args);
vo::Value mesh_currents_check(const vo::Value& inputs, const vo::Value& outputs);

vo::Value max_power_transfer(std::span<const vo::Value> args);
vo::Value max_power_transfer_check(const vo::Value& inputs, const vo::Value& outputs);

vo::Value current_divider(std::span<const vo::Value> args);
vo::Value current_divider_check(const vo::Value& inputs, const vo::Value& outputs);

}  // namespace ee
