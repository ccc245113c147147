// SPDX-License-Identifier: GPL-3.0-or-later
// TForm1: building the window. Every place and size is in pixels for the 1087 x 749 client area of
// the design; the window lays them out at its layout factor (window_layout.h).
#include "ui/fprin.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>

#include "storage/data_folder.h"
#include "storage/errors.h"
#include "storage/text_file.h"
#include "textarea/TextArea.h"
#include "ui/accessibility.h"
#include "ui/board.h"
#include "ui/clock.h"
#include "ui/dialogs.h"
#include "ui/find_bar.h"
#include "ui/window_layout.h"

namespace quillmark {
namespace {

const QColor kLavender(176, 179, 253);  // the settings and notification panels

QFont msSansSerif(int pixels, bool bold = false) {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    // Windows keeps "MS Sans Serif" as a bitmap face: it does not scale with the screen, and for
    // 11 pixels Qt takes its 13-pixel cut, too wide for the captions. Its outline twin, Microsoft
    // Sans Serif (see application.cpp), has the same letters and widths at every size.
    font.setStyleStrategy(QFont::ForceOutline);
    return font;
}

template <typename W>
W* make(QWidget* parent, const char* name, QRect place) {
    auto* widget = new W(parent);
    widget->setObjectName(QString::fromLatin1(name));
    layout::place(widget, place);
    return widget;
}

QFrame* makePanel(QWidget* parent, const char* name, QRect place, const QColor& colour) {
    auto* panel = make<QFrame>(parent, name, place);
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, colour);
    panel->setPalette(palette);
    return panel;
}

enum class ScrollBars { None, Vertical, Both };

TextArea* makeArea(QWidget* parent, const char* name, QRect place, int fontPixels, ScrollBars bars) {
    auto* area = make<TextArea>(parent, name, place);
    layout::setFont(area, msSansSerif(fontPixels));
    area->setVerticalScrollBarPolicy(bars == ScrollBars::None ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    area->setHorizontalScrollBarPolicy(bars == ScrollBars::Both ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    return area;
}

using layout::fill;

QString picturePath(const QString& name) { return QStringLiteral(":/pictures/%1.svg").arg(name); }

QToolButton* makeButton(QWidget* parent, const char* name, QRect place, const QString& hint,
                        const QString& picture, int pictureSize) {
    auto* button = make<QToolButton>(parent, name, place);
    button->setAutoRaise(true);
    button->setToolTip(hint);
    button->setIcon(QIcon(picturePath(picture)));
    layout::setIconSize(button, pictureSize);
    button->setFocusPolicy(Qt::NoFocus);  // flat picture buttons take no focus
    return button;
}

// The toolbar's picture buttons: place, hint, picture and the picture's size.
struct ToolbarButton {
    QToolButton* TForm1::*member;
    const char* name;
    QRect place;
    const char* hint;
    const char* picture;
    int pictureSize;
    bool shownAtStart;
};

}  // namespace

Collaborators Collaborators::system() {
    return {std::make_shared<SystemDialogs>(), std::make_shared<SystemClock>(), platform::systemRegionalSettings};
}

TForm1::TForm1(Collaborators collaborators, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      collaborators_(std::move(collaborators)),
      regional_(collaborators_.regionalSettings()) {
    // The pad and the history may hold many megabytes; they are read while the window is built.
    for (std::string_view path : {storage::kPadBackupFile, storage::kHistoryFile})
        readAhead_.push_back(std::make_unique<storage::ReadAhead>(
            std::filesystem::path(path), TextArea::kCapacity, TextArea::prepareLoaded, collaborators_.fileTimeStep,
            collaborators_.ownsFolder ? storage::ReadAhead::Identify::Yes : storage::ReadAhead::Identify::No,
            collaborators_.beforeReadAhead));
    setObjectName(QStringLiteral("Form1"));
    layout::setFont(this, msSansSerif(11));
    // The frame can be dragged to any size down to the smallest factor's; the design is laid
    // out at the factor that fits (resizeEvent).
    resize(kClientWidth, kClientHeight);
    setMinimumSize(layout::clientSizeAt(layout::kFloor));
    QIcon icon(QStringLiteral(":/icon/quillmark.svg"));
    icon.addFile(QStringLiteral(":/icon/quillmark-16.svg"), QSize(16, 16));  // drawn for its size
    setWindowIcon(icon);
    setWindowTitle(QApplication::applicationName());

    createPages();
    createConversionPage();
    createSettingsPanel();
    createPictureStore();
    createNotesPage();
    createHistoryPage();
    createToolbar();
    createNoteSwitcher();
    createPositionPanel();
    createChrome();
    createFindBar();
    createSpelling();
    PageControl1->setCurrentIndex(1);
    connectPages();
    connectNotes();
    connectEditing();
    connectHistory();
    connectConversion();
    connectSettings();
    connectChrome();
    createShortcuts();
    nameForAccessibility(this);
}

TForm1::~TForm1() {
    if (journals_) journals_->setListener({});  // its thread posts nothing to a window that is going
}

void TForm1::createFindBar() {
    // Over the lower edge of the page, above the highest horizontal scroll bar and short of the
    // wide notes' vertical ones: it lies over text alone, which the area it searches scrolls out
    // from under it. Reckoned each time it opens, when the pages have their places.
    const auto place = [this] {
        const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        int bottom = height();
        for (const TextArea* area : {Memo1, anotacao_max, historico})
            bottom = std::min(bottom, area->mapTo(this, QPoint(0, area->height() - area->frameWidth() - scrollBar)).y());
        const TextArea* wide = anotacao[4];
        const int left = layout::scaleOf(this).origin.x();
        const int right = wide->mapTo(this, QPoint(wide->width() - wide->frameWidth() - scrollBar, 0)).x();
        const int barHeight = layout::scaled(this, FindBar::kHeight);
        return QRect(left, bottom - barHeight, right - left, barHeight);
    };
    localizar = new FindBar([this] { return findTarget(); }, place, this);
    localizar->setWhyReadOnly([this](const TextArea* area) {
        if (area == historico) return QStringLiteral("O histórico está bloqueado: desbloqueie-o para substituir.");
        if (area == anotacao_max && nota_maximizada && nota_maximizada->locked())
            return QStringLiteral("Esta anotação está bloqueada nesta sessão: nada nela pode ser substituído.");
        return QString();
    });
}

void TForm1::createPages() {
    PageControl1 = make<layout::PageControl>(this, "PageControl1", {0, 0, kClientWidth, 697});
    PageControl1->setDocumentMode(true);  // no frame: the pages keep the height the notes need
    PageControl1->tabBar()->setFocusPolicy(Qt::StrongFocus);  // a click on a tab takes the focus
    const char* const names[] = {"TabSheet1", "TabSheet2", "TabSheet3"};
    const QString captions[] = {QStringLiteral("Conversão de texto  "), QStringLiteral("Anotações  "),
                                QStringLiteral("Histórico  ")};
    QWidget* pages[3];
    for (int i = 0; i < 3; ++i) {
        pages[i] = new QWidget;
        pages[i]->setObjectName(QString::fromLatin1(names[i]));
        PageControl1->addTab(pages[i], captions[i]);
    }
    TabSheet1 = pages[0];
    TabSheet2 = pages[1];
    TabSheet3 = pages[2];
}

void TForm1::createConversionPage() {
    Panel2 = make<QFrame>(TabSheet1, "Panel2", {0, 0, 1079, 669});
    fill(Panel2);
    Memo1 = makeArea(Panel2, "Memo1", {1, 1, 1077, 667}, 15, ScrollBars::Both);
    fill(Memo1, 1);
}

void TForm1::createSettingsPanel() {
    panel_configuracoes = makePanel(TabSheet1, "panel_configuracoes", {3, 3, 367, 350}, kLavender);
    panel_configuracoes->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel_configuracoes->hide();
    QWidget* p = panel_configuracoes;

    auto* image = make<QLabel>(p, "Image1", {7, 8, 65, 70});
    layout::setPicture(image, picturePath("prancheta"), {64, 64});
    auto* title = make<QLabel>(p, "Label1", {105, 8, 200, 24});
    title->setText(QStringLiteral("Quillmark"));
    layout::setFont(title, msSansSerif(19, true));
    auto* pathLabel = make<QLabel>(p, "Label2", {7, 88, 340, 14});
    pathLabel->setText(QStringLiteral("Caminho para salvar o arquivo do conversor:"));
    layout::setFont(pathLabel, msSansSerif(11, true));

    caminho_salvar = makeArea(p, "caminho_salvar", {7, 103, 331, 21}, 11, ScrollBars::None);
    caminho_salvar->setWrapping(true);
    caminho_salvar->setReadOnly(true);
    abrir_caminho = makeButton(p, "abrir_caminho", {335, 103, 24, 22}, QStringLiteral("Escolher o arquivo"),
                               "pasta", 16);
    abrir_caminho->setAutoRaise(false);
    abrir_caminho->setFocusPolicy(Qt::StrongFocus);

    auto* dividerLabel = make<QLabel>(p, "Label6", {8, 134, 340, 14});
    dividerLabel->setText(QStringLiteral("Separador de texto:"));
    layout::setFont(dividerLabel, msSansSerif(11, true));
    texto_divisor = makeArea(p, "texto_divisor", {7, 148, 352, 21}, 11, ScrollBars::None);
    texto_divisor->setWrapping(true);
    texto_divisor->setTypingLimit(80);  // a divider loaded from its file may be longer

    auto* cursorGroup = make<QGroupBox>(p, "GroupBox3", {8, 179, 168, 93});
    cursorGroup->setTitle(QStringLiteral("  Posição do cursor  "));
    contador = make<QCheckBox>(cursorGroup, "contador", {16, 18, 150, 17});
    contador->setText(QStringLiteral("Mostrar posição do cursor"));
    auto* rule = make<QFrame>(cursorGroup, "divisoria", {8, 40, 152, 1});
    rule->setFrameStyle(QFrame::HLine | QFrame::Plain);
    rule->setStyleSheet(QStringLiteral("color: grey"));
    cont_zero = make<QRadioButton>(cursorGroup, "cont_zero", {16, 47, 140, 17});
    cont_zero->setText(QStringLiteral("Iniciar em 0"));
    cont_zero->setChecked(true);
    cont_um = make<QRadioButton>(cursorGroup, "cont_um", {16, 70, 140, 17});
    cont_um->setText(QStringLiteral("Iniciar em 1"));

    auto* notesGroup = make<QGroupBox>(p, "GroupBox1", {191, 179, 168, 53});
    notesGroup->setTitle(QStringLiteral("  Anotações  "));
    restaurar = make<QCheckBox>(notesGroup, "restaurar", {16, 18, 147, 28});
    // A check box does not wrap its text; the break stands where the box's width needs it, in a
    // size that lets the first line fit the box.
    restaurar->setText(QStringLiteral("Ao trocar de aba, restaurar\nanotação maximizada"));
    layout::setFont(restaurar, msSansSerif(10));

    ok_conf = makeButton(p, "ok_conf", {167, 292, 39, 40}, QStringLiteral("Gravar as configurações e fechar"),
                         "ok", 40);
    ok_conf->setCursor(Qt::PointingHandCursor);

    setTabOrder(caminho_salvar, abrir_caminho);
    setTabOrder(abrir_caminho, contador);
    setTabOrder(contador, cont_zero);
    setTabOrder(cont_zero, cont_um);
    setTabOrder(cont_um, restaurar);
    setTabOrder(restaurar, texto_divisor);
}

void TForm1::createPictureStore() {
    P_aux = make<QFrame>(TabSheet1, "P_aux", {400, 400, 300, 60});
    P_aux->hide();
    int x = 0;
    const auto store = [&](const QString& name, const QString& picture, int size) {
        auto* label = make<QLabel>(P_aux, name.toLatin1().constData(), {x, 0, size, size});
        layout::setPicture(label, picturePath(picture), {size, size});
        label->setProperty("picture", picturePath(picture));
        x += size;
    };
    store(QStringLiteral("minimizar_grande"), QStringLiteral("minimizar_grande"), 25);
    store(QStringLiteral("minimizar_pequeno"), QStringLiteral("minimizar_pequeno"), 16);
    store(QStringLiteral("config_grande"), QStringLiteral("configuracoes_grande"), 25);
    store(QStringLiteral("config_pequeno"), QStringLiteral("configuracoes_pequeno"), 16);
    for (int n = 1; n <= 8; ++n) {
        store(QStringLiteral("%1_c").arg(board::kDigitNames[n]), QStringLiteral("digito_verde_%1").arg(n), 15);
        store(QStringLiteral("%1_e").arg(board::kDigitNames[n]), QStringLiteral("digito_vermelho_%1").arg(n), 15);
    }
    restaurar_aux = makeArea(P_aux, "restaurar_aux", {0, 30, 40, 21}, 11, ScrollBars::None);
}

void TForm1::createNotesPage() {
    for (int n = 1; n <= 8; ++n) {
        const bool left = n <= 4;
        const QRect place(left ? 1 : board::kRightNarrowLeft, board::kTops[(n - 1) % 4],
                          left ? board::kWideWidth : board::kNarrowWidth, board::kHeight);
        const QByteArray name = "anotacao" + QByteArray::number(n);
        anotacao[n] = makeArea(TabSheet2, name.constData(), place, 15, left ? ScrollBars::Vertical : ScrollBars::None);
        board::setBackground(anotacao[n], n == 1 ? QPalette::Base : QPalette::Window);
        if (n > 1) setTabOrder(anotacao[n - 1], anotacao[n]);
    }

    painel_max = makePanel(TabSheet2, "painel_max", {0, 0, 1079, 669}, Qt::black);
    fill(painel_max);
    painel_max->setFrameStyle(QFrame::Panel | QFrame::Raised);
    painel_max->setLineWidth(1);
    painel_max->hide();
    anotacao_max = makeArea(painel_max, "anotacao_max", {3, 3, 1073, 663}, 19, ScrollBars::Both);
    fill(anotacao_max, 3);

    const auto notification = [&](const char* panelName, const char* pictureName, const QString& picture,
                                  QRect picturePlace) {
        QFrame* panel = makePanel(TabSheet2, panelName, {408, 298, 257, 73}, kLavender);
        panel->setFrameStyle(QFrame::Box | QFrame::Plain);
        panel->setLineWidth(1);
        panel->hide();
        auto* label = make<QLabel>(panel, pictureName, picturePlace);
        layout::setPicture(label, picturePath(picture), {256, 64});
        return std::pair{panel, label};
    };
    std::tie(panel_hist, Image2) = notification("panel_hist", "Image2", "salvo_historico", {1, 1, 256, 64});
    std::tie(panel_salvo, imagem_salvo) = notification("panel_salvo", "imagem_salvo", "salvo", {0, 4, 257, 64});
    imagem_salvo->setAlignment(Qt::AlignCenter);
    panel_salvo->raise();  // above panel_hist, both above the editor
}

void TForm1::createHistoryPage() {
    historico = makeArea(TabSheet3, "historico", {0, 0, 1079, 669}, 11, ScrollBars::Both);
    fill(historico);
    board::setBackground(historico, QPalette::ToolTipBase);
    historico->setReadOnly(true);
    alerta_hist = make<QLabel>(TabSheet3, "alerta_hist", {909, 2, 152, 25});
    alerta_hist->setText(QStringLiteral("Histórico desbloqueado"));
    layout::setFont(alerta_hist, msSansSerif(11, true));
    alerta_hist->setStyleSheet(QStringLiteral("color: red"));
    alerta_hist->hide();
}

void TForm1::createToolbar() {
    static const ToolbarButton kToolbar[] = {
        {&TForm1::limpar, "limpar", {0, 1, 60, 50}, "Limpar a tela", "limpar", 32, true},
        {&TForm1::travado, "travado", {0, 1, 60, 50}, "Bloqueia a edição manual do histórico", "travado", 32, false},
        {&TForm1::destravado, "destravado", {0, 1, 60, 50}, "Desbloqueia a edição manual do histórico", "destravado", 32, true},
        {&TForm1::colar, "colar", {58, 1, 60, 50}, "Colar", "colar", 32, true},
        {&TForm1::recortar, "recortar", {116, 1, 60, 50}, "Recortar", "recortar", 32, true},
        {&TForm1::copiar, "copiar", {174, 1, 60, 50}, "Copiar", "copiar", 32, true},
        {&TForm1::salvar, "salvar", {232, 1, 60, 50}, "Salvar", "salvar", 32, true},
        {&TForm1::divide, "divide", {290, 1, 60, 50}, "Inserir um divisor no texto", "divide", 32, true},
        {&TForm1::topico, "topico", {349, 1, 60, 50}, "Inserir novo tópico", "topico", 32, true},
        {&TForm1::salvar_historico, "salvar_historico", {408, 1, 60, 50}, "Salvar no histórico", "salvar_historico", 32, true},
        {&TForm1::maiusculo, "maiusculo", {422, 1, 60, 50}, "Converte para maiúsculo", "maiusculo", 32, true},
        {&TForm1::baixola, "baixola", {476, 1, 60, 50}, "Converte para minúsculo", "baixola", 32, true},
        {&TForm1::sair, "sair", {1007, 1, 50, 50}, "Sair", "sair", 40, true},
        {&TForm1::configuracoes, "configuracoes", {1057, 1, 30, 25}, "Configurações", "configuracoes_pequeno", 16, true},
        {&TForm1::minimizar, "minimizar", {1057, 26, 30, 25}, "Minimizar", "minimizar_pequeno", 16, true},
    };
    Panel1 = makePanel(this, "Panel1", {0, 697, kClientWidth, 52}, Qt::white);
    for (const ToolbarButton& b : kToolbar) {
        QToolButton* button = makeButton(Panel1, b.name, b.place, QString::fromUtf8(b.hint),
                                         QString::fromLatin1(b.picture), b.pictureSize);
        button->setVisible(b.shownAtStart);
        this->*b.member = button;
    }
}

void TForm1::createNoteSwitcher() {
    botoes_anotacoes = make<QGroupBox>(Panel1, "botoes_anotacoes", {540, -4, 108, 55});
    botoes_anotacoes->hide();
    for (int n = 1; n <= 8; ++n) {
        const QRect place(4 + 25 * ((n - 1) % 4), n <= 4 ? 7 : 30, 23, 22);
        const QByteArray name = "a" + QByteArray::number(n);
        a[n] = makeButton(botoes_anotacoes, name.constData(), place, QStringLiteral("Anotação %1").arg(n),
                          QStringLiteral("digito_verde_%1").arg(n), 15);
    }
}

void TForm1::createPositionPanel() {
    painel_coordenadas = makePanel(Panel1, "painel_coordenadas", {656, 3, 155, 46}, Qt::white);
    painel_coordenadas->hide();
    auto* lineLabel = make<QLabel>(painel_coordenadas, "Label3", {8, 4, 42, 14});
    lineLabel->setText(QStringLiteral("Linha:"));
    auto* columnLabel = make<QLabel>(painel_coordenadas, "Label4", {8, 26, 42, 14});
    columnLabel->setText(QStringLiteral("Coluna:"));
    linha = make<QLineEdit>(painel_coordenadas, "linha", {51, 1, 42, 21});
    linha->setReadOnly(true);
    coluna = make<QLineEdit>(painel_coordenadas, "coluna", {51, 23, 42, 21});
    coluna->setReadOnly(true);
    mostra_linha = makeButton(painel_coordenadas, "mostra_linha", {101, 6, 35, 35},
                              QStringLiteral("Atualizar posição do cursor"), QStringLiteral("atualizar"), 30);
}

void TForm1::createChrome() {
    TrayIcon1 = new QSystemTrayIcon(windowIcon(), this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    TrayIcon1->setToolTip(QApplication::applicationName());

    // Over the tab strip's free end, clear of the history's own warning: it says, without
    // stopping anyone, that a recovery journal cannot be written.
    aviso_recuperacao = make<QLabel>(this, "aviso_recuperacao", {455, 1, 450, 26});
    layout::setFont(aviso_recuperacao, msSansSerif(10, true));
    aviso_recuperacao->setStyleSheet(QStringLiteral("color: #c00000"));
    aviso_recuperacao->setWordWrap(true);
    aviso_recuperacao->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    aviso_recuperacao->hide();

    timer_salvo = new QTimer(this);
    timer_salvo->setObjectName(QStringLiteral("timer_salvo"));
    timer_salvo->setInterval(700);

    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { saveOnSessionEnd(); });
}

// --- Shared helpers -----------------------------------------------------------------------

void TForm1::guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        ErrorReport report;
        report.add(error);
        reportErrors(report);
    }
}

void TForm1::message(const QString& text) { collaborators_.dialogs->message(this, text); }

void TForm1::onClick(QAbstractButton* button, void (TForm1::*handler)()) {
    connect(button, &QAbstractButton::clicked, this,
            [this, handler] { commandOnceStarted([this, handler] { (this->*handler)(); }); });
}

void TForm1::commandOnceStarted(const std::function<void()>& handler) {
    if (waitingForReads_)
        afterStart_.push_back(handler);
    else
        guarded(handler);
}

TextArea* TForm1::area(std::string_view name) const {
    return findChild<TextArea*>(QString::fromUtf8(name.data(), qsizetype(name.size())));
}

QIcon TForm1::picture(const QString& name) const {
    const auto* stored = P_aux->findChild<QLabel*>(name);
    return stored ? QIcon(stored->property("picture").toString()) : QIcon();
}

}  // namespace quillmark
