#pragma once
// Everything of the procedure runtime's core at once: values, errors, reference
// counts, conversions, the work budget and the operators.
#include "vo/pybudget.h"
#include "vo/pyconvert.h"
#include "vo/pyerr.h"
#include "vo/pyops.h"
#include "vo/pyrc.h"
#include "vo/pyvalue.h"
