#pragma once
#include "engine/ScreenNodeList.h"
