#pragma once

namespace tamix::testing {

// A small conf/battle_athena.conf as a server root holds one: LF line ends, comments, plain
// "name: number" settings, a hex value and a word value that are not offered, and an import line for
// the operator's own values (whose file may be missing, as in a fresh installation).
inline constexpr const char* kSmallBattleConf =
    "//--------------------------------------------------------------\n"
    "// eAthena Battle Configuration File\n"
    "//--------------------------------------------------------------\n"
    "// Note 1: Value is a config switch (on/off, yes/no or 1/0)\n"
    "// Note 2: Value is in percents (100 means 100%)\n"
    "\n"
    "// Rates of experience gained from monsters (Note 2)\n"
    "base_exp_rate: 100\n"
    "job_exp_rate: 100\n"
    "\n"
    "// Item drop rates (Note 2)\n"
    "item_rate_common: 100\n"
    "item_rate_heal: 100\n"
    "item_rate_equip: 100\n"
    "item_rate_card: 100\n"
    "\n"
    "// Critical hits: 0 none, 1 players, 2 monsters, 3 both\n"
    "enable_critical: 2\n"
    "max_hp: 1000000\n"
    "party_share_type: 0x7FFFFFFF\n"
    "warp_point_debug: no\n"
    "\n"
    "import: conf/import/battle_conf.txt\n";

}  // namespace tamix::testing
