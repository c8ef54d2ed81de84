#pragma once

// The performance records in one include: instrument and layers, section, master keyboard
// and configuration.
#include "Config.h"
#include "FixedText.h"
#include "Instrument.h"
#include "MasterKeyboard.h"
#include "Section.h"
