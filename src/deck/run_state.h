// The run variables of the deck builder and its constant cards. One RunState
// lives for the whole run; nothing in it is reset between sections, so a
// replayed line keeps the labels and isotope data of the last line matched.
#pragma once

#include <array>
#include <cstdint>

#include "textio/fixed_text.h"

namespace ewdeck::deck {

using textio::FixedText;

struct RunState {
  FixedText<80> STAR;
  FixedText<80> CARD;
  FixedText<80> MODFILE;
  FixedText<80> C;
  FixedText<5> MODCARD;

  // Yes/no answers. ILINE doubles as the line-list record counter of a search.
  std::int32_t ITURB = 0;
  std::int32_t IPROF = 0;
  std::int32_t IAVER = 0;
  std::int32_t ICURV = 0;
  std::int32_t ILINE = 0;
  std::int32_t IEND = 0;
  std::int32_t ISTOP = 0;
  std::int32_t IOLD = 0;

  std::int32_t NVT = 0;
  std::array<float, 3> VTS{};

  std::int32_t NABLOG = 0;
  float FMINLOG = 0.0F;
  float DABLOG = 0.0F;

  // The measured line.
  float WLOBS = 0.0F;
  float WLTOL = 0.0F;
  float EW = 0.0F;
  float CODE1 = 0.0F;

  // The fields of the last line-list record read (or replayed).
  float WL = 0.0F;
  float GFLOG = 0.0F;
  float CODE = 0.0F;
  float E = 0.0F;
  float XJ = 0.0F;
  FixedText<10> LABEL;
  float EP = 0.0F;
  float XJP = 0.0F;
  FixedText<10> LABELP;
  float GAMMAR = 0.0F;
  float GAMMAS = 0.0F;
  float GAMMAW = 0.0F;
  FixedText<4> REF;
  std::int32_t NBLO = 0;
  std::int32_t NBUP = 0;
  std::int32_t ISO1 = 0;
  float X1 = 0.0F;
  std::int32_t ISO2 = 0;
  float X2 = 0.0F;
  FixedText<10> OTHER1;
  FixedText<10> OTHER2;
  std::int32_t LANDE = 0;
  std::int32_t LANDEG = 0;
  std::int32_t ISOSHIFT = 0;
  float ALPHA = 0.0F;
  std::int32_t NELION = 0;

  // The last section entered: 1 VTUR, 2 PROF, 3 AVER, 4 CURV.
  int K = 0;
};

inline constexpr FixedText<80> END{"END"};
inline constexpr FixedText<80> STOP{"STOP"};
inline constexpr FixedText<80> BEGIN{"BEGIN"};
inline constexpr FixedText<80> MOL1{"MOLECULES ON"};
inline constexpr FixedText<80> MOL2{"READ MOLECULES"};
inline constexpr FixedText<80> HLIN{"OPACITY ON HLINES"};

// The section and line questions take only 1 as yes: 0, 2 or -1 are all no.
constexpr bool is_yes(std::int32_t answer) { return answer == 1; }

}  // namespace ewdeck::deck
