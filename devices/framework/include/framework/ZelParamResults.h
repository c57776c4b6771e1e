// Results of the parameter objects.
#pragma once

#include "com/ComBase.h"

// The attribute is locked, or the value is read-only.
inline constexpr HRESULT ZELPARAM_E_LOCKED = static_cast<HRESULT>(0xE0020001u);
// The operation does not fit the constraint kind.
inline constexpr HRESULT ZELPARAM_E_CONSTRAINT = static_cast<HRESULT>(0xE0020004u);
// UnitsFlag asked while the units text is empty.
inline constexpr HRESULT ZELPARAM_E_NOUNITS = static_cast<HRESULT>(0xE0020005u);
// Range constraint asked for a non-numeric value.
inline constexpr HRESULT ZELPARAM_E_NOTNUMERIC = static_cast<HRESULT>(0xE0020006u);
// Range limits too far apart for the step, or a negative step.
inline constexpr HRESULT ZELPARAM_E_RANGELIMITS = static_cast<HRESULT>(0xE0020007u);
// Empty item list given.
inline constexpr HRESULT ZELPARAM_E_EMPTYLIST = static_cast<HRESULT>(0xE0020009u);
// Grid position asked of a range with step 0.
inline constexpr HRESULT ZELPARAM_E_NOGRID = static_cast<HRESULT>(0xE002000Au);
// Success: the value was moved to a bound, or a position lay outside the grid.
inline constexpr HRESULT ZELPARAM_S_CLAMPED = static_cast<HRESULT>(0x60020002u);
// An exception was raised while storing or fetching.
inline constexpr HRESULT ZELPARAM_E_EXCEPTION = static_cast<HRESULT>(0x80040205u);
