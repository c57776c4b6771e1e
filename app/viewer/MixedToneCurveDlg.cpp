/*
 * Lets the tone curves of up to three 16-bit channel images be edited side by side and previews
 * their mix. Ranges and images are handed in before the dialog opens; OnInitDialog then ties each
 * channel's image and tone record to a preview and a curve editor. An edit reaches
 * ApplyChannelTone, which recolours that channel at once and restarts a timer, and when the timer
 * fires Synthesize rebuilds the composite. Closing frees the windows and images but leaves the
 * tone records for the caller to read.
 */
#include "MixedToneCurveDlg.h"

#include "RoiImageWnd.h"
#include "ToneCurveDlg.h"
#include "WaitUtil.h"

#include "imageops/ImageOps.h"
#include "imaging/CxImage.h"
#include "model/ExperimentDoc.h"
#include "res/EditorResourceIds.h"

namespace {

// Control ids and client positions of one channel. The cells step 634 across and 300 down, so
// FL1's preview sits at 8 + 634 = 642; the composite takes the fourth cell.
struct ChannelPlace {
    int button, preview, curve;
    POINT buttonAt, previewAt, curveAt;
};
constexpr ChannelPlace kPlaces[3] = {
    {IDC_MIX_PH_BUTTON, IDC_MIX_PH_PREVIEW, IDC_MIX_PH_CURVE, {8, 8}, {8, 39}, {328, 0}},
    {IDC_MIX_FL1_BUTTON, IDC_MIX_FL1_PREVIEW, IDC_MIX_FL1_CURVE, {642, 8}, {642, 39}, {962, 0}},
    {IDC_MIX_FL2_BUTTON, IDC_MIX_FL2_PREVIEW, IDC_MIX_FL2_CURVE, {8, 308}, {8, 339}, {328, 300}},
};

struct ButtonFaces {
    UINT normal, pushed;
};
ButtonFaces FacesOf(int colourIndex)
{
    switch (colourIndex) {
    case 1: return {489, 491};
    case 2: return {492, 494};
    case 3: return {495, 497};
    default: return {498, 500};
    }
}

} // namespace

BEGIN_MESSAGE_MAP(CChannelToneCurveDlg, CDialog)
ON_WM_DESTROY()
ON_WM_TIMER()
END_MESSAGE_MAP()

CChannelToneCurveDlg::CChannelToneCurveDlg(CWnd* parent) : CDialog(IDD_CHANNEL_TONE_CURVE, parent) { }

CChannelToneCurveDlg::~CChannelToneCurveDlg() = default;

void CChannelToneCurveDlg::SetChannelToneRange(int channel, const TransformParam& p)
{
    if (channel < 1 || channel > 3)
        return;
    TransformParam& mine = ChannelParam(channel);
    mine.HistogramLow = p.HistogramLow;
    mine.HistogramHigh = p.HistogramHigh;
    mine.HistogramMin = p.HistogramMin;
    mine.HistogramMax = p.HistogramMax;
    mine.Pseudo = p.Pseudo;
    mine.PseudoColor = p.PseudoColor;
    mine.Histogram = 1;
}

bool CChannelToneCurveDlg::SetChannelImage(int channel, int width, int height, const WORD* samples,
                                           std::size_t sampleCount)
{
    if (channel < 1 || channel > 3)
        return false;
    Channel& c = m_channels[Slot(channel)];
    // The old image goes first, so a refused frame leaves the channel empty instead of showing
    // stale data.
    c.image.reset();
    // The sign tests come before the casts, since a negative size would turn into a huge unsigned
    // one.
    if (width <= 0 || height <= 0 || !samples ||
        sampleCount < static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return false;
    auto image = std::make_unique<CxImage>();
    if (!image->CreateFromY16TopToBottom(static_cast<DWORD>(width), static_cast<DWORD>(height), samples))
        return false;
    c.image = std::move(image);
    // The first accepted image fixes the composite size and later ones do not move it: 1600 x 1200
    // followed by 800 x 600 stays 1600 x 1200, and the second is resampled when mixing.
    if (!m_bFrameSizeSet) {
        m_frameSize = CSize(width, height);
        m_bFrameSizeSet = true;
    }
    return true;
}

void CChannelToneCurveDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDOK, m_ok);
    DDX_Control(dx, IDCANCEL, m_cancel);
    for (int i = 0; i < 3; ++i)
        DDX_Control(dx, kPlaces[i].button, m_channelButtons[i]);
}

BOOL CChannelToneCurveDlg::OnInitDialog()
{
    // The base call runs DoDataExchange, which attaches the button members to their controls; the
    // bitmap, tooltip and position calls below need that.
    CDialog::OnInitDialog();
    m_ok.LoadBitmaps(610, 611, 610, 610);
    m_cancel.LoadBitmaps(606, 607, 606, 606);
    m_ok.SetToolTipText("Change");
    m_cancel.SetToolTipText("Close");
    m_ok.SetWindowPos(nullptr, 1144, 522, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_cancel.SetWindowPos(nullptr, 1144, 561, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    editors::PlaceControl(*this, IDC_MIX_STATUS, 642, 319, 320, 12);
    SetDlgItemText(IDC_MIX_STATUS, "");

    for (int i = 0; i < 3; ++i) {
        const int channel = i + 1;
        const ChannelPlace& place = kPlaces[i];
        CBitmapCheckButton& button = m_channelButtons[i];
        const std::string name = m_pDoc ? m_pDoc->filterSettings.GetName(channel) : std::string();
        const ButtonFaces faces = FacesOf(m_pDoc ? m_pDoc->filterSettings.GetSlotChannel(channel) : 0);
        button.LoadBitmaps(faces.normal, faces.normal, faces.normal);
        button.SetWindowText(name.c_str());
        button.SetToolTipText(name.c_str());
        button.SetWindowPos(nullptr, place.buttonAt.x, place.buttonAt.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        button.EnableWindow(ChannelImage(channel) != nullptr);
    }
    SetClientSize(*this, 1274, 600);

    // Previews get a loop of their own, ahead of the editors, because ApplyChannelTone returns
    // early for a channel without a preview and its first palette would not be set.
    for (int i = 0; i < 3; ++i) {
        Channel& c = m_channels[i];
        CWnd* holder =
            editors::PlaceControl(*this, kPlaces[i].preview, kPlaces[i].previewAt.x, kPlaces[i].previewAt.y, 320, 240);
        if (!holder)
            return FALSE;
        c.preview = std::make_unique<CRoiImageWnd>(this);
        if (!c.preview->Create("HistogramImage", CRect(0, 0, 320, 240), holder, IDC_TONE_PREVIEW))
            return FALSE;
        // Raw pointers are passed and the channel keeps ownership, which is why OnDestroy releases
        // the preview before the image.
        if (c.image)
            c.preview->SetImage(CSize(static_cast<int>(c.image->GetWidth()), static_cast<int>(c.image->GetHeight())),
                                c.image.get(), &c.param);
    }
    CWnd* compositeHolder = editors::PlaceControl(*this, IDC_MIX_COMPOSITE, 642, 339, 320, 240);
    if (!compositeHolder)
        return FALSE;
    m_compositePreview = std::make_unique<CRoiImageWnd>(this);
    if (!m_compositePreview->Create("HistogramImage", CRect(0, 0, 320, 240), compositeHolder, IDC_TONE_PREVIEW))
        return FALSE;

    for (int i = 0; i < 3; ++i) {
        const int channel = i + 1;
        Channel& c = m_channels[i];
        CWnd* holder =
            editors::PlaceControl(*this, kPlaces[i].curve, kPlaces[i].curveAt.x, kPlaces[i].curveAt.y, 308, 300);
        if (!holder)
            return FALSE;
        c.editor = std::make_unique<CToneCurveCtrl>(static_cast<ToneCurveOwner&>(*this), channel);
        if (!c.editor->Create(CRect(0, 0, 308, 300), holder, IDC_TONE_HISTOGRAM))
            return FALSE;
        c.editor->EnableWindow(c.image != nullptr);
        // Forced, because the record may still equal the untouched `applied` copy and would then
        // be skipped. Forcing also starts no timer; Synthesize runs once after the loop instead.
        ApplyChannelTone(channel, TRUE);
        ComputeChannelHistogram(channel);
    }
    Synthesize();
    return TRUE;
}

BOOL CChannelToneCurveDlg::PreTranslateMessage(MSG* msg)
{
    // Enter is swallowed so that dialog handling does not turn it into a press of the default
    // button.
    if (editors::IsEnterKeyDown(msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

void CChannelToneCurveDlg::OnDestroy()
{
    if (m_nTimer) {
        KillTimer(m_nTimer);
        m_nTimer = 0;
    }
    // Windows go before the images they were given. `param` is left alone, so ChannelParam still
    // returns the edited curve after closing, while ChannelImage returns null.
    for (Channel& c : m_channels) {
        if (c.preview && c.preview->m_hWnd)
            c.preview->DestroyWindow();
        if (c.editor && c.editor->m_hWnd)
            c.editor->DestroyWindow();
        c.preview.reset();
        c.editor.reset();
        c.image.reset();
    }
    if (m_compositePreview && m_compositePreview->m_hWnd)
        m_compositePreview->DestroyWindow();
    m_compositePreview.reset();
    m_composite.reset();
    CDialog::OnDestroy();
}

void CChannelToneCurveDlg::ComputeChannelHistogram(int channel)
{
    Channel& c = m_channels[Slot(channel)];
    c.histogramMax = CountLevels(c.image.get(), nullptr, c.histogram);
    if (c.editor && c.editor->m_hWnd)
        c.editor->Invalidate(FALSE);
}

// Recolours one channel through its 256-entry palette, leaving the samples as they are. An
// unforced call whose display values match the last applied ones does nothing, so it does not
// postpone a pending synthesis.
void CChannelToneCurveDlg::ApplyChannelTone(int channel, BOOL force)
{
    Channel& c = m_channels[Slot(channel)];
    if (!c.image || !c.preview)
        return;
    if (!force && editors::SameDisplayValues(c.param, c.applied))
        return;
    c.applied = c.param;
    c.image->SetPalette(EditorPalette(c.param), 256);
    if (c.preview->m_hWnd)
        c.preview->Invalidate(FALSE);
    // Each real edit restarts the one-second wait, so a drag costs one synthesis: edits at 0, 400
    // and 900 ms lead to a single rebuild at about 1900 ms.
    if (!force && m_hWnd) {
        if (m_nTimer)
            KillTimer(m_nTimer);
        m_nTimer = SetTimer(TIMER_SYNTHESIZE, 1000);
    }
}

void CChannelToneCurveDlg::OnTimer(UINT_PTR id)
{
    if (id != TIMER_SYNTHESIZE) {
        CDialog::OnTimer(id);
        return;
    }
    CWnd* status = GetDlgItem(IDC_MIX_STATUS);
    SetDlgItemText(IDC_MIX_STATUS, kSynthesizingText);
    // Painted now, since Synthesize keeps this thread busy and an ordinary paint message would
    // wait until it ends.
    if (status)
        status->UpdateWindow();
    // A window timer repeats until killed; stopping it here gives one rebuild per burst of edits.
    KillTimer(TIMER_SYNTHESIZE);
    m_nTimer = 0;
    Synthesize();
    SetDlgItemText(IDC_MIX_STATUS, "");
    if (status)
        status->UpdateWindow();
}

void CChannelToneCurveDlg::Synthesize()
{
    m_composite.reset();
    const DWORD width = static_cast<DWORD>(m_frameSize.cx);
    const DWORD height = static_cast<DWORD>(m_frameSize.cy);
    // Frames of another size are mixed at the first image's size, never read past their own.
    std::unique_ptr<CxImage> resampled[3];
    // An entry stays null for a channel without an image or whose resampling failed. `resampled`
    // is declared outside the loop so that its copies live until the mix is done.
    const CxImage* inputs[3] = {nullptr, nullptr, nullptr};
    for (int i = 0; i < 3; ++i) {
        CxImage* image = m_channels[i].image.get();
        if (!image)
            continue;
        if (image->GetWidth() == width && image->GetHeight() == height) {
            inputs[i] = image;
            continue;
        }
        resampled[i] = std::make_unique<CxImage>();
        if (image->Resample(static_cast<long>(width), static_cast<long>(height), 1, resampled[i].get()))
            inputs[i] = resampled[i].get();
    }
    const CFilterSettings filters = m_pDoc ? m_pDoc->filterSettings : CFilterSettings();
    auto composite = std::make_unique<CxImage>();
    if (MixChannelsAveraged(width, height, inputs[0], inputs[1], inputs[2], nullptr, composite.get(), filters, false)) {
        m_composite = std::move(composite);
        ++m_nSyntheses;
    }
    // The preview still holds the address of the composite released at the top, so it is repointed
    // or cleared before it is asked to repaint.
    if (m_compositePreview && m_compositePreview->m_hWnd) {
        if (m_composite)
            m_compositePreview->SetImage(m_frameSize, m_composite.get(), nullptr);
        else
            m_compositePreview->m_pImage = nullptr;
        m_compositePreview->Invalidate(FALSE);
    }
}
