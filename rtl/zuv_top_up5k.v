// The processor on an iCE40 UP5K (SG48 package). Pin names are those of boards/*.pcf.
//
// Clock: with USE_PLL = 1 (the default) the board's 12 MHz oscillator feeds the PLL, which
// runs at 24.75 MHz and hands out half of it, 12.375 MHz, as the system clock: the codecs'
// master clock at 256 fs, so fs = 48.34 kHz, 0.7 % above 48 kHz (the nearest the PLL gets to
// 12.288 MHz from 12 MHz). With USE_PLL = 0, clk_in must be a 12.288 MHz oscillator and drives
// everything directly (fs = 48 kHz exactly). CLK_HZ must name the resulting system clock; the
// UART divider and the heartbeat are derived from it.
//
// Master clock: i2s_mclk is the system clock sent out through the pin's own DDR output
// register (high in the first half of each period, low in the second), not through general
// routing, so its edges keep a fixed relation to the clock inside.
//
// Audio clocks: with I2S_MASTER = 0 (the default) i2s_bclk and i2s_lrclk are inputs, made by
// codec 0 (the panel's set-up makes it the master of the interface, codec 1 a slave beside the
// design); with I2S_MASTER = 1 the design drives both (for codecs strapped as slaves). The pins
// are bidirectional pads whose output is enabled only in the second case.
//
// Reset: held for 2^16 clocks after configuration, while the PLL is not locked (its LOCK is
// taken through two flip-flops) and while the button (active low) is pressed. led_mute_n
// lights while the output is muted; led_beat_n is the heartbeat (zuv_heartbeat).
//
// uart_tx carries the status report to the PC (115200 8N1, 4 per second and on request).
`default_nettype none

module zuv_top_up5k #(
    parameter integer USE_PLL    = 1,
    parameter integer CLK_HZ     = 12375000,
    parameter integer BAUD       = 115200,
    parameter integer I2S_MASTER = 0
) (
    input  wire       clk_in,
    input  wire       btn_n,
    input  wire       uart_rx,
    output wire       uart_tx,
    output wire [3:0] codec_ctl,
    output wire       i2s_mclk,
    inout  wire       i2s_bclk,
    inout  wire       i2s_lrclk,
    input  wire       i2s_sdin,
    output wire       i2s_sdout,
    output wire       led_mute_n,
    output wire       led_beat_n
);
    localparam integer HOLD_LOG2 = 16;   // reset held for 2^HOLD_LOG2 clocks
    localparam [7:0]   DBG_MUTE = 8'h18;  // zuv_core's debug word of the mute

    wire clk;
    wire locked;

    generate
        if (USE_PLL != 0) begin : g_pll
            SB_PLL40_2F_PAD #(
                .FEEDBACK_PATH("SIMPLE"),
                .DIVR(4'b0000),         // 12 MHz at the phase detector
                .DIVF(7'b1000001),      // VCO 12 * 66 = 792 MHz
                .DIVQ(3'b101),          // 792 / 32 = 24.75 MHz
                .FILTER_RANGE(3'b001),
                .PLLOUT_SELECT_PORTA("GENCLK"),
                .PLLOUT_SELECT_PORTB("GENCLK_HALF")
            ) u_pll (
                .PACKAGEPIN(clk_in),
                .PLLOUTGLOBALB(clk),
                .RESETB(1'b1),
                .BYPASS(1'b0),
                .LOCK(locked)
            );
        end else begin : g_direct
            assign clk = clk_in;
            assign locked = 1'b1;
        end
    endgenerate

    // Power-on and button reset, synchronous to clk; LOCK and the button come in through two
    // flip-flops each.
    reg [HOLD_LOG2:0] hold = {(HOLD_LOG2 + 1){1'b0}};
    reg [1:0]  lock_sync = 2'b00;
    reg [1:0]  btn_sync = 2'b00;
    reg        rst = 1'b1;
    always @(posedge clk) begin
        lock_sync <= {lock_sync[0], locked};
        btn_sync <= {btn_sync[0], btn_n};
        if (!lock_sync[1] || !btn_sync[1])
            hold <= {(HOLD_LOG2 + 1){1'b0}};
        else if (!hold[HOLD_LOG2])
            hold <= hold + 1'b1;
        rst <= !hold[HOLD_LOG2];
    end

    // MCLK from the pad's DDR output register (what the pad reads back is not used).
    /* verilator lint_off UNUSEDSIGNAL */
    wire mclk_pin;
    /* verilator lint_on UNUSEDSIGNAL */
    SB_IO #(.PIN_TYPE(6'b0100_01)) u_mclk (
        .PACKAGE_PIN(i2s_mclk), .OUTPUT_CLK(clk), .OUTPUT_ENABLE(1'b1),
        .D_OUT_0(1'b1), .D_OUT_1(1'b0), .D_IN_0(mclk_pin));

    wire bclk_line, lrclk_line, bclk_out, lrclk_out, clocks_driven;
    SB_IO #(.PIN_TYPE(6'b1010_01)) u_bclk (
        .PACKAGE_PIN(i2s_bclk), .OUTPUT_CLK(1'b0), .OUTPUT_ENABLE(clocks_driven),
        .D_OUT_0(bclk_out), .D_OUT_1(1'b0), .D_IN_0(bclk_line));
    SB_IO #(.PIN_TYPE(6'b1010_01)) u_lrclk (
        .PACKAGE_PIN(i2s_lrclk), .OUTPUT_CLK(1'b0), .OUTPUT_ENABLE(clocks_driven),
        .D_OUT_0(lrclk_out), .D_OUT_1(1'b0), .D_IN_0(lrclk_line));

    // Only the mute bit of the debug port and none of the codec steps are used on the board.
    /* verilator lint_off UNUSEDSIGNAL */
    wire [31:0] mute_word;
    wire        codec_step;
    /* verilator lint_on UNUSEDSIGNAL */
    wire        beat;
    zuv_core #(.CLK_HZ(CLK_HZ), .BAUD(BAUD), .I2S_MASTER(I2S_MASTER)) u_core (
        .clk(clk), .rst(rst), .uart_rx(uart_rx), .uart_tx(uart_tx),
        .codec_ctl(codec_ctl), .codec_step(codec_step),
        .i2s_bclk(bclk_line), .i2s_lrclk(lrclk_line),
        .i2s_bclk_out(bclk_out), .i2s_lrclk_out(lrclk_out), .i2s_clocks_driven(clocks_driven),
        .i2s_sdin(i2s_sdin), .i2s_sdout(i2s_sdout), .led_beat(beat),
        .dbg_sel(DBG_MUTE), .dbg_word(mute_word));

    reg led_mute = 1'b1;
    reg led_beat = 1'b1;
    always @(posedge clk) begin
        led_mute <= !mute_word[0];
        led_beat <= !beat;
    end
    assign led_mute_n = led_mute;
    assign led_beat_n = led_beat;
endmodule

`default_nettype wire
