/*
 * Fills the save panel's setup from the shared wording, with zip as the fixed archive type.
 */
#include "presentation/settings/DiagnosticsExportDialogs.h"

#include "text/AboutWording.h"
#include "text/AdvancedWording.h"
#include "text/ValueFormat.h"

namespace ov::presentation {

DiagnosticsSavePanelSetup DiagnosticsSavePanelSetup::standard() {
    // The values go in by position, and four are strings, so a swapped pair would still compile.
    return {AdvancedWording::exportMessage(), AdvancedWording::exportPrompt(),
            ValueFormat::spaced(AboutWording::appName(), AdvancedWording::diagnosticsGroupTitle()), "zip", true};
}

} // namespace ov::presentation
