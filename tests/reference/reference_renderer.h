// A renderer written straight from the rules, one sample at a time, with no
// shortcut: the yardstick the shipped per-block routine is compared with.
#pragma once

#include "devuziz.h"

// `vectors` holds one vector of n samples per channel, and for a mono
// object a second one, the spare its grains' second outlet goes to.
void reference_perform(devuziz_object *x, t_sample *const *vectors, int n);
