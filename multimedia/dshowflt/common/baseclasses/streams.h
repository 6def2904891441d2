// The DirectShow base classes, all at once. Windows only.
#pragma once

#include "common/baseclasses/amfilter.h"
#include "common/baseclasses/combase.h"
#include "common/baseclasses/mtype.h"
#include "common/baseclasses/persist.h"
#include "common/baseclasses/proppage.h"
#include "common/baseclasses/reftime.h"
#include "common/baseclasses/transfrm.h"
#include "common/baseclasses/wxutil.h"
