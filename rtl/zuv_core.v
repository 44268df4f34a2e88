// The whole processor, without FPGA primitives: serial line in and out, codec control lines and
// I2S, the slot-0 biquad between the ADC codec's samples and the DAC codec's, a heartbeat LED.
//
//   uart_rx -> zuv_uart_rx -> zuv_wire_decoder -+-> zuv_processor -> slot 0, mute
//                                               +-> zuv_codec_ctl -> codec_ctl, codec_step
//   i2s_sdin -> zuv_i2s -> zuv_biquad (slot 0, mute) -> zuv_i2s -> i2s_sdout
//   codec_ctl -> zuv_codec_mirror (the codecs' registers as written)
//   status request, 4 per second -> zuv_status_report (the words below) -> zuv_uart_tx -> uart_tx
//
// clk is also the codecs' master clock (256 fs; the board top puts it on the MCLK pin).
// Audio (zuv_i2s): standard I2S, 24 bits MSB first in each channel, LRCLK low = left. With
// I2S_MASTER = 0 (the default) BCLK and LRCLK are inputs, made by codec 0 once the panel's set-up
// makes it the master of the interface (64 fs from the master clock); the design waits until
// they run. With I2S_MASTER = 1 the design makes them (clk / 4, clk / 256) on i2s_bclk_out and
// i2s_lrclk_out. i2s_clocks_driven tells which: 1 when the design drives the two clock lines.
// A sample received in frame n is latched at the start of frame n+1, filtered during n+1 with
// the slot-0 coefficients and the mute in force at that edge, and sent in frame n+2.
//
// Codec streams: each state drives codec_ctl from the clock after its byte is received until
// the next state, so the serial line's pace sets the step; between units the lines keep the
// last state (after reset: idle, 0x0C).
//
// led_beat (high = lit) is the heartbeat of zuv_heartbeat: it blinks while the design runs and
// tells whether the audio clocks run, when units arrive and when framing errors are counted.
//
// Status report: 115200 8N1 on uart_tx, idle high; zuv_status_report says when and lists its
// fields. Every word is read as its field goes out, so a report sent while a filter load
// arrives may show some coefficients from before it and some from after; a report that
// answers a request sent after the load shows the load whole.
//
// dbg_word is a combinational read of the word dbg_sel selects (no clock needed); words not
// in the map read 0. Counters wrap at 32 bits. The status report reads the same map.
//   00-04 registers 0000-0004        08-0C registers 2000-2004     0F register 2020
//   10-14 slot 0 B0, B1, B2, A1, A2  18 mute (bit 0)
//   19 token of the last status request
//   20-26 malformed counts: unpaired 1B, unknown kind, cut short, 1B in codec stream, stray
//         bytes, too long, bad state
//   27 bytes fed, 28 units opened, 29 frames, 2A codec streams (the wire decoder)
//   30-38 block writes, words written, resets, commits, mute commands, other address,
//         unknown command, bad length, status requests (the processor)
//   40 UART bytes received (good stop bit), 41 UART framing errors
//   50 audio samples (stereo frames) taken by the filter since reset
//   51 audio clocks: bit 0 running, bit 1 driven by the design
//   52 audio frames dropped (not received whole: the clocks started, stopped or glitched)
//   53 codec register writes, 54 bad codec words (the codec mirror)
//   58 status report on the line or pending (bit 0)
//   60-6F codec 0 registers 0-15, 70-7F codec 1 registers 0-15 (FFFF: not written; these
//         are read from block RAM by the report alone, the debug port reads FFFF)
//   E0 the report's address and kind (F1, 83 in the low bytes), E1 its magic and version
module zuv_core #(
    parameter integer CLK_HZ     = 12288000,   // 256 x 48 kHz
    parameter integer BAUD       = 115200,
    parameter integer I2S_MASTER = 0
) (
    input  wire        clk,
    input  wire        rst,         // synchronous, active high
    input  wire        uart_rx,     // idle high
    output wire        uart_tx,     // idle high: the status report
    output wire [3:0]  codec_ctl,   // bit0 clock, bit1 data, bit2 select codec 0, bit3 select codec 1
    output wire        codec_step,  // one-clock pulse each time codec_ctl takes a new state
    input  wire        i2s_bclk,    // the BCLK line (64 fs), as it is
    input  wire        i2s_lrclk,   // the LRCLK line (fs; low = left, high = right), as it is
    output wire        i2s_bclk_out,       // BCLK and LRCLK as the design drives them
    output wire        i2s_lrclk_out,
    output wire        i2s_clocks_driven,  // the design drives BCLK and LRCLK (I2S_MASTER)
    input  wire        i2s_sdin,    // from the ADC codec
    output wire        i2s_sdout,   // to the DAC codec
    output wire        led_beat,    // heartbeat, high = lit
    input  wire [7:0]  dbg_sel,
    output reg  [31:0] dbg_word
);
    wire        rx_valid;
    wire [7:0]  rx_data;
    wire [31:0] uart_bytes, uart_errors;
    zuv_uart_rx #(.CLK_HZ(CLK_HZ), .BAUD(BAUD)) u_uart (
        .clk(clk), .rst(rst), .rx(uart_rx),
        .byte_valid(rx_valid), .byte_data(rx_data),
        .bytes_received(uart_bytes), .framing_errors(uart_errors));

    wire         frame_open, frame_byte, frame_end, codec_state;
    wire [7:0]   frame_data;
    wire [3:0]   codec_lines;
    wire [31:0]  bytes_fed, units_opened, frames, codec_streams;
    wire [223:0] malformed;
    zuv_wire_decoder #(.MAX_UNIT(65536)) u_wire (
        .clk(clk), .rst(rst), .byte_valid(rx_valid), .byte_data(rx_data),
        .frame_open(frame_open), .frame_byte(frame_byte), .frame_data(frame_data),
        .frame_end(frame_end), .codec_state(codec_state), .codec_lines(codec_lines),
        .bytes_fed(bytes_fed), .units_opened(units_opened), .frames(frames),
        .codec_streams(codec_streams), .malformed(malformed));

    wire [159:0] reset_regs, coeff_regs, slot0;
    wire [31:0]  commit_reg;
    wire         muted;
    wire [287:0] counts;
    wire         status_request;
    wire [31:0]  status_token;
    zuv_processor u_proc (
        .clk(clk), .rst(rst), .frame_open(frame_open), .frame_byte(frame_byte),
        .frame_data(frame_data), .frame_end(frame_end),
        .reset_regs(reset_regs), .coeff_regs(coeff_regs), .commit_reg(commit_reg),
        .slot0(slot0), .muted(muted), .status_request(status_request),
        .status_token(status_token), .counts(counts));

    zuv_codec_ctl u_codec (
        .clk(clk), .rst(rst), .state_valid(codec_state), .state(codec_lines),
        .lines(codec_ctl), .step(codec_step));

    wire        frame_start, clocks_running;
    wire [23:0] in_left, in_right, out_left, out_right;
    wire [31:0] samples, frames_dropped;
    zuv_i2s #(.MASTER(I2S_MASTER)) u_i2s (
        .clk(clk), .rst(rst), .bclk_in(i2s_bclk), .lrclk_in(i2s_lrclk), .sdin(i2s_sdin),
        .out_left(out_left), .out_right(out_right),
        .bclk_out(i2s_bclk_out), .lrclk_out(i2s_lrclk_out), .clocks_driven(i2s_clocks_driven),
        .sdout(i2s_sdout), .frame_start(frame_start), .in_left(in_left), .in_right(in_right),
        .clocks_running(clocks_running), .frames_dropped(frames_dropped));

    zuv_biquad u_filter (
        .clk(clk), .rst(rst), .start(frame_start), .in_left(in_left), .in_right(in_right),
        .coeffs(slot0), .mute(muted), .out_left(out_left), .out_right(out_right),
        .samples(samples));

    zuv_heartbeat #(.CLK_HZ(CLK_HZ)) u_beat (
        .clk(clk), .rst(rst), .clocks_running(clocks_running), .unit(units_opened[0]),
        .error(uart_errors[0]), .led(led_beat));

    wire [15:0]  codec_reg_report;
    wire [31:0]  codec_writes, codec_bad_words;
    zuv_codec_mirror u_mirror (
        .clk(clk), .rst(rst), .step(codec_step), .lines(codec_ctl),
        .read_sel(report_sel[4:0]), .read_data(codec_reg_report),
        .writes(codec_writes), .bad_words(codec_bad_words));

    wire [7:0]  report_sel;
    wire        report_busy, tx_start, tx_ready;
    wire [7:0]  tx_data;
    zuv_status_report #(.INTERVAL(CLK_HZ / 4)) u_report (
        .clk(clk), .rst(rst), .request(status_request),
        .sel(report_sel), .word(report_word_at(report_sel, codec_reg_report)),
        .tx_start(tx_start), .tx_data(tx_data), .tx_ready(tx_ready), .busy(report_busy));

    zuv_uart_tx #(.CLK_HZ(CLK_HZ), .BAUD(BAUD)) u_uart_tx (
        .clk(clk), .rst(rst), .start(tx_start), .data(tx_data), .ready(tx_ready), .tx(uart_tx));

    // The word sel picks; codec_reg: the codec register entry the mirror gave for that sel.
    function [31:0] word_at(input [7:0] sel, input [15:0] codec_reg);
        word_at = 32'd0;
        casez (sel)
        8'h00, 8'h01, 8'h02, 8'h03, 8'h04: word_at = reset_regs[32 * sel[2:0] +: 32];
        8'h08, 8'h09, 8'h0A, 8'h0B, 8'h0C: word_at = coeff_regs[32 * sel[2:0] +: 32];
        8'h0F: word_at = commit_reg;
        8'h40: word_at = uart_bytes;
        8'h51: word_at = {30'd0, i2s_clocks_driven, clocks_running};
        8'h52: word_at = frames_dropped;
        8'h58: word_at = {31'd0, report_busy};
        default: word_at = report_word_at(sel, codec_reg);
        endcase
    endfunction

    // The words the status report reads (and only those, so that its multiplexer holds no
    // more than it needs).
    function [31:0] report_word_at(input [7:0] sel, input [15:0] codec_reg);
        report_word_at = 32'd0;
        casez (sel)
        8'h10, 8'h11, 8'h12, 8'h13, 8'h14: report_word_at = slot0[32 * sel[2:0] +: 32];
        8'h18: report_word_at = {31'd0, muted};
        8'h19: report_word_at = status_token;
        8'h20, 8'h21, 8'h22, 8'h23, 8'h24, 8'h25, 8'h26: report_word_at = malformed[32 * sel[2:0] +: 32];
        8'h27: report_word_at = bytes_fed;
        8'h28: report_word_at = units_opened;
        8'h29: report_word_at = frames;
        8'h2A: report_word_at = codec_streams;
        8'b0011_0???: report_word_at = counts[32 * sel[2:0] +: 32];
        8'h38: report_word_at = counts[32 * 8 +: 32];
        8'h41: report_word_at = uart_errors;
        8'h50: report_word_at = samples;
        8'h53: report_word_at = codec_writes;
        8'h54: report_word_at = codec_bad_words;
        8'b011?_????: report_word_at = {16'd0, codec_reg};
        8'hE0: report_word_at = 32'h000083F1;
        8'hE1: report_word_at = 32'h0156555A;   // "ZUV", version 1
        default: ;
        endcase
    endfunction

    always @* dbg_word = word_at(dbg_sel, 16'hFFFF);
endmodule
