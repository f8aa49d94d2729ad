// The whole platform layer.
#pragma once

#include "core.h"
#include "display.h"
#include "drawing.h"
#include "host.h"
#include "loading.h"
#include "services.h"
#include "stage.h"
#include "timeline.h"
