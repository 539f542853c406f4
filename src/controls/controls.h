#pragma once

// Every control model, the Form and the timers.
#include "controls/button.h"
#include "controls/check_box.h"
#include "controls/color.h"
#include "controls/control.h"
#include "controls/event.h"
#include "controls/form.h"
#include "controls/label.h"
#include "controls/list_controls.h"
#include "controls/option_button.h"
#include "controls/rich_text_box.h"
#include "controls/scheduler.h"
#include "controls/scroll_bar.h"
#include "controls/tab_strip.h"
#include "controls/text_box.h"
#include "controls/timer.h"
#include "controls/window.h"
