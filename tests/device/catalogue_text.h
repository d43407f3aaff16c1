// Compact text forms of a catalogue and of settings, so tests compare whole results against tables and
// a failure shows the difference at a glance.
#pragma once

#include <string>

#include "device/device_enumerator.h"

// One line per adapter:
//   "adapter <ordinal> '<description>' modes <w>x<h>@<hz>/<format> ... | <device> ..."
// where each device is "<type>{<configuration>;...}" and each configuration is
//   "<adapter format>/<back-buffer format><f|w> ds<list> ms<type>:<qualities>,... vp<list> pi<list>"
// with present intervals in hexadecimal.
std::string CatalogueText(const AdapterList& adapters);
std::string AdapterText(const AdapterEntry& adapter);

// "a<ordinal> <w>x<h>@<hz>/<format> t<type> bb<format> ds<format> ms<type> q<quality> vp<type> pi<hex>"
std::string ModeSettingsText(const ModeSettings& settings);
