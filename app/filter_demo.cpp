#include "app/filter_demo.h"
