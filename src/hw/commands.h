// Every hardware command and state, for code that speaks most of them.
#pragma once

#include "hw/blitter_commands.h"
#include "hw/common_commands.h"
#include "hw/compute_commands.h"
#include "hw/dynamic_state.h"
#include "hw/mi_commands.h"
#include "hw/output_commands.h"
#include "hw/raster_commands.h"
#include "hw/sampler_state.h"
#include "hw/stage_commands.h"
#include "hw/surface_state.h"
#include "hw/vertex_commands.h"
