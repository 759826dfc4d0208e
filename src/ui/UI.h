#pragma once
// Everything view code needs from the kit, in one include: views and their modifiers, stacks,
// shapes, texts and images, view-local state and bindings, controls, animations, transactions,
// transitions and tasks.

#include "ui/Animation.h"
#include "ui/Color.h"
#include "ui/Controls.h"
#include "ui/Environment.h"
#include "ui/Font.h"
#include "ui/Geometry.h"
#include "ui/Layout.h"
#include "ui/Task.h"
#include "ui/Transaction.h"
#include "ui/Transition.h"
#include "ui/View.h"
#include "ui/ViewState.h"
