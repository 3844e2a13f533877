#pragma once
// Writes a website suggestion into a brand kit (and, for the profile, into its project): the four colours, the
// fonts, tone and audience the suggestion has, its hashtags, and the project's summary and offering when they are
// empty. Nothing is saved and `updatedAt` stays. A suggested colour with fewer than six hexadecimal digits (empty,
// "#fff") leaves the kit's colour as it is instead of turning it black.
namespace vesko {

class BrandKit;
struct BrandSuggestion;

void applySuggestion(BrandKit &kit, const BrandSuggestion &suggestion);

} // namespace vesko
