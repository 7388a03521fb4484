// A renderer written straight from the rules, one sample at a time, with no
// shortcut: the yardstick the shipped per-block routine is compared with.
#pragma once

#include "devuziz.h"

void reference_perform(devuziz_object *x, t_sample *left, t_sample *right,
                       int n);
