#include "app/Unit2.h"

TDataModul1* DataModul1 = nullptr;
