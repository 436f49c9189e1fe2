// Every public header compiles with what VkClient gives its users.
#include "ASyncTrak.h"
#include "ASyncTrakFunctions.h"
#include "ASyncTrakSlave.h"
#include "QsaFnNames.h"
#include "QsaVaneSelectInterface.h"
#include "QsaVaneTypes.h"
#include "QsaVaneUni.h"
#include "SimpleEvent.h"
#include "TrackerData.h"
#include "TrakTimeBase.h"
#include "TrakTypes.h"
#include "ZSDBList.h"
#include "qsa_api.h"

static_assert(QsaFn::NameOf(QsaFn::Execute) != nullptr);
