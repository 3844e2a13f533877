/*
 * Assembles the design-system request from project values and decodes the model's reply. inputs()
 * reads the project once into plain values, and attachments() turns the raw images into JPEG
 * inputs. request() joins the brief, the context lines, the instructions and a fixed JSON schema
 * with the system text. JsonDecoding<DesignSystemDraft>::decode reads the reply back field by
 * field. The schema and the decoder walk the same textKeys and listKeys lists, so each key of
 * DesignSystemDraft is both asked for and read back.
 */
#include "ai/DesignSystemPrompt.h"

#include "ai/BrandPrompts.h"
#include "model/BrandAsset.h"
#include "model/BrandKit.h"
#include "model/Project.h"
#include "render/visual/BrandVisualRendererError.h"
#include "render/visual/ImageDecoding.h"
#include "render/visual/ImageEncoding.h"

using namespace Qt::StringLiterals;

namespace vesko {

namespace DesignSystemPrompt {

namespace {

// The logo plus maxStoredImages (4) stored images from inputs() fit exactly within this limit.
constexpr qsizetype kMaxAttachments = 5;

const QString kIntro = u"Tu es directeur artistique et directeur de la stratégie de marque. Tu produis le design "
                       u"system complet d'une marque pour ses réseaux sociaux, comme un brand book : identité "
                       u"visuelle, typographies, voix, messages prêts à l'emploi et direction visuelle. Langue des "
                       u"textes : "_s;

const QStringList kRules{
    u"."_s,
    u"Règles :"_s,
    u"- Couleurs en hexadécimal RRGGBB sans #. Si un logo est joint, la palette en découle. Le texte (textColor) "
    u"doit être lisible sur le fond (contraste AA). extraColors : 2 à 4 couleurs complémentaires."_s,
    u"- Polices : familles réelles installées sur cet ordinateur ou Google Fonts courantes (ex. « SF Pro Display », "
    u"« Inter », « Playfair Display », « Poppins »). accentFont peut être vide."_s,
    u"- voiceDo et voiceDont : 3 à 5 principes concrets chacun. keywords : 5 à 10 mots ou expressions de la marque. "
    u"bannedWords : 3 à 6."_s,
    u"- slogans : 3 à 5, courts. promoTexts : 3 à 4 textes promotionnels de 1 à 3 phrases, prêts à publier, fondés "
    u"uniquement sur l'offre réelle (n'invente ni prix ni promotion). callsToAction : 4 à 6. valueProps : 3 à 6 "
    u"bénéfices concrets."_s,
    u"- imageStyle : direction visuelle précise en anglais pour un générateur d'images (sujets, lumière, cadrage, "
    u"matières, style), sans personnes si la marque vend un logiciel. visualDont : ce qu'il faut éviter, en "
    u"anglais."_s,
    u"- hashtags : 5 à 8, sans #."_s,
    u"- Conserve ce qui est déjà bon dans l'existant et améliore le reste."_s,
};

QString quoted(const QString &key)
{
    return u'"' + key + u'"';
}

} // namespace

const QString &schema()
{
    static const QString text = [] {
        QStringList properties;
        QStringList required;
        // Each text key becomes a string property and each list key an array of strings, each
        // appended to required in the same order; emojiStyle comes last with its three allowed
        // values.
        for (const QString &key : DesignSystemDraft::textKeys()) {
            properties.append(quoted(key) + uR"(:{"type":"string"})"_s);
            required.append(quoted(key));
        }
        for (const QString &key : DesignSystemDraft::listKeys()) {
            properties.append(quoted(key) + uR"(:{"type":"array","items":{"type":"string"}})"_s);
            required.append(quoted(key));
        }
        properties.append(uR"("emojiStyle":{"type":"string","enum":["none","light","rich"]})"_s);
        required.append(quoted(u"emojiStyle"_s));
        // additionalProperties false forbids any other key in the reply; GeminiProvider strips it
        // before sending.
        return uR"({"type":"object","properties":{)"_s + properties.join(u',') + uR"(},"required":[)"_s
               + required.join(u',') + uR"(],"additionalProperties":false})"_s;
    }();
    return text;
}

QString systemText(const QString &languageName)
{
    // The first rule is "." and the rules are joined by newlines, so the language closes the
    // intro's sentence: "English" gives "…textes : English.\nRègles :\n- Couleurs…".
    return kIntro + languageName + kRules.join(u'\n');
}

Inputs inputs(const Project &project)
{
    Inputs out;
    out.brief = brandBrief(project);
    const BrandKit *kit = project.brandKit();
    // Without a brand kit only the brief is filled: no context lines and no images.
    if (!kit)
        return out;
    out.contextLines.append(u"Couleurs actuelles : principale #"_s + kit->primaryColorHex() + u", secondaire #"_s
                            + kit->secondaryColorHex() + u", accent #"_s + kit->accentColorHex() + u", fond #"_s
                            + kit->backgroundColorHex());
    out.contextLines.append(u"Polices actuelles : titres "_s + kit->headlineFont() + u", texte "_s + kit->bodyFont());
    if (!kit->slogans().isEmpty())
        out.contextLines.append(u"Slogans existants : "_s + kit->slogans().join(u" | "_s));
    // The logo comes first, matching the order the prompt announces ("le logo (s'il existe)
    // puis…").
    if (const std::optional<QByteArray> logo = kit->logoData())
        out.rawImages.append(*logo);
    const QList<BrandAsset *> assets = kit->assets();
    // Only the first maxStoredImages assets are taken, whatever their content; one that later
    // fails to decode is not replaced by a later asset.
    for (qsizetype i = 0; i < assets.size() && i < maxStoredImages; ++i)
        out.rawImages.append(assets.at(i)->data());
    return out;
}

std::optional<QByteArray> attachmentJPEG(const QByteArray &data)
{
    const QImage image = decodeImage(data, maxImagePixels);
    if (image.isNull())
        return std::nullopt;
    // An encoding failure reported as BrandVisualRendererError drops this image instead of failing
    // the whole request; other exceptions pass through.
    try {
        return encodeImage(image, ImageFileType::jpeg, jpegQuality, false);
    } catch (const BrandVisualRendererError &) {
        return std::nullopt;
    }
}

QList<AIImageInput> attachments(const QList<QByteArray> &rawImages)
{
    QList<AIImageInput> out;
    for (const QByteArray &raw : rawImages) {
        // Stops once five usable attachments exist; images that give nothing do not count toward
        // the limit.
        if (out.size() == kMaxAttachments)
            break;
        if (std::optional<QByteArray> jpeg = attachmentJPEG(raw))
            out.append({std::move(*jpeg), u"image/jpeg"_s});
    }
    return out;
}

AITextRequest request(const Inputs &inputs, const QList<AIImageInput> &images, const QString &instructions,
                      const QString &languageName)
{
    AITextRequest out;
    out.system = systemText(languageName);
    // The brief and context lines are always followed by a newline. The images note and the
    // instructions are added only when present, and the request for JSON alone always ends the
    // prompt.
    QString prompt = inputs.brief + u'\n' + inputs.contextLines.join(u'\n') + u'\n';
    if (!images.isEmpty())
        prompt += u"Images jointes : le logo (s'il existe) puis des captures du produit ou des visuels de la marque."_s;
    prompt += u'\n';
    if (!instructions.isEmpty())
        prompt += u"Consignes de l'utilisateur : "_s + instructions;
    prompt += u"\nRéponds uniquement avec le JSON demandé."_s;
    out.prompt = prompt;
    out.jsonSchema = schema();
    out.maxTokens = maxTokens;
    out.images = images;
    return out;
}

} // namespace DesignSystemPrompt

DesignSystemDraft JsonDecoding<DesignSystemDraft>::decode(const QString &span)
{
    using namespace ReplyFields;
    // Keys are read in the same order as schema(); requiredString and requiredStringList decide
    // what a missing or mistyped key does.
    const QJsonObject root = object(parseJsonValue(span), {});
    DesignSystemDraft draft;
    // textField(i) and listField(i) are member pointers matched by index to textKeys and listKeys,
    // so each field list must stay in step with its key list.
    for (qsizetype i = 0; i < DesignSystemDraft::textKeys().size(); ++i)
        draft.*DesignSystemDraft::textField(i) = requiredString(root, DesignSystemDraft::textKeys().at(i));
    for (qsizetype i = 0; i < DesignSystemDraft::listKeys().size(); ++i)
        draft.*DesignSystemDraft::listField(i) = requiredStringList(root, DesignSystemDraft::listKeys().at(i));
    // Read as a plain string here, without checking it against the schema's three values.
    draft.emojiStyle = requiredString(root, u"emojiStyle"_s);
    return draft;
}

} // namespace vesko
