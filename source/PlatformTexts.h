#pragma once

// User texts that name where things live. On macOS they name the Mac and its
// installer; elsewhere the files are on "this computer" and the factory
// responses come with the distribution's package.
namespace aur::platformText
{
#if defined (__APPLE__)
inline constexpr const char* savedWhere = "salvato sul Mac";
inline constexpr const char* noIrNotice = "Nessuna IR: installa le IR di fabbrica dal PKG";
#else
inline constexpr const char* savedWhere = "salvato su questo computer";
inline constexpr const char* noIrNotice = "Nessuna IR: installa le IR di fabbrica dal pacchetto";
#endif
} // namespace aur::platformText
