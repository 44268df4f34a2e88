// The status report: what the processor holds, sent as one frame on the transmit line.
//
// A report goes out INTERVAL clocks after the previous periodic one (4 per second on the
// board), and as soon as the line is free after a status request (request, a one-clock
// pulse). While a report is on the line, any number of requests and periodic ticks leave one
// report pending, so the line never falls behind by more than one report.
//
// The frame is that of the panel's units: 1B 00, the payload with every 1B doubled, 1B 01. The
// payload is a list of fields, each the low 1, 2 or 4 bytes of a word that the report asks
// for by number (sel, answered combinationally with word by the core, in the numbers of the
// core's debug map), least significant byte first, and after them the CRC-32 (the reflected
// polynomial EDB88320, start FFFFFFFF, final complement) of every payload byte before it, also
// least significant byte first. Each field's word is read when its first byte is due, at least
// eight clocks after the word number changed (words read from block RAM have had their clock).
`default_nettype none

module zuv_status_report #(
    parameter integer INTERVAL = 3072000
) (
    input  wire        clk,
    input  wire        rst,
    input  wire        request,
    output wire [7:0]  sel,
    input  wire [31:0] word,
    output reg         tx_start,
    output reg  [7:0]  tx_data,
    input  wire        tx_ready,
    output wire        busy          // a report is on the line or pending
);
    localparam [6:0] FIELDS = 7'd66;
    localparam integer TIMER_W = $clog2(INTERVAL);
    localparam [31:0] LAST_TICK_32 = INTERVAL - 1;
    localparam [TIMER_W-1:0] LAST_TICK = LAST_TICK_32[TIMER_W-1:0];
    localparam [TIMER_W-1:0] TIMER_ONE = {{(TIMER_W - 1){1'b0}}, 1'b1};

    // The words of the core's debug map that the report reads, by their names there (the build
    // of the C++ map checks that the two give every name the same value).
    localparam [7:0] DBG_RUNNING_SLOT = 8'h10;
    localparam [7:0] DBG_MUTE = 8'h18;
    localparam [7:0] DBG_STATUS_TOKEN = 8'h19;
    localparam [7:0] DBG_MALFORMED = 8'h20;
    localparam [7:0] DBG_BYTES_FED = 8'h27;
    localparam [7:0] DBG_UNITS_OPENED = 8'h28;
    localparam [7:0] DBG_FRAMES = 8'h29;
    localparam [7:0] DBG_CODEC_STREAMS = 8'h2A;
    localparam [7:0] DBG_BLOCK_WRITES = 8'h30;
    localparam [7:0] DBG_STATUS_REQUESTS = 8'h38;
    localparam [7:0] DBG_UART_FRAMING_ERRORS = 8'h41;
    localparam [7:0] DBG_AUDIO_FRAMES = 8'h50;
    localparam [7:0] DBG_CODEC_WRITES = 8'h53;
    localparam [7:0] DBG_BAD_CODEC_WORDS = 8'h54;
    localparam [7:0] DBG_CODEC_REGISTERS = 8'h60;
    localparam [7:0] DBG_REPORT_SOURCE = 8'hE0;
    localparam [7:0] DBG_REPORT_MAGIC = 8'hE1;
    localparam [7:0] SEL_NONE = 8'hEF;  // no word: the CRC field is the report's own

    // Field n: the word number and the byte count (1, 2 or 4).
    reg [7:0] field_sel;
    reg [2:0] field_len;
    reg [6:0] field;
    always @* begin
        field_len = 3'd2;
        casez (field)
        7'd0:  field_sel = DBG_REPORT_SOURCE;                            // source address, kind
        7'd1:  begin field_sel = DBG_REPORT_MAGIC; field_len = 3'd4; end // magic and version
        7'd2:  begin field_sel = DBG_STATUS_TOKEN; field_len = 3'd4; end // the last request's token
        7'd3, 7'd4, 7'd5, 7'd6, 7'd7: begin
               field_sel = DBG_RUNNING_SLOT + {5'd0, field[2:0] - 3'd3}; // the running slot
               field_len = 3'd4;
        end
        7'd8:  begin field_sel = DBG_MUTE; field_len = 3'd4; end         // flags: bit 0 muted
        // The counters, their low 16 bits:
        7'd9:  field_sel = DBG_BYTES_FED;                                // bytes
        7'd10: field_sel = DBG_UNITS_OPENED;                             // units
        7'd11: field_sel = DBG_FRAMES;                                   // frames
        7'd12: field_sel = DBG_CODEC_STREAMS;                            // codec streams
        7'd13, 7'd14, 7'd15, 7'd16, 7'd17, 7'd18, 7'd19, 7'd20:
               field_sel = DBG_BLOCK_WRITES + {1'b0, field - 7'd13};     // the processor's eight
        7'd21, 7'd22, 7'd23, 7'd24, 7'd25, 7'd26, 7'd27:
               field_sel = DBG_MALFORMED + {1'b0, field - 7'd21};        // the malformed kinds
        7'd28: field_sel = DBG_UART_FRAMING_ERRORS;                      // framing errors
        7'd29: field_sel = DBG_CODEC_WRITES;                             // codec writes
        7'd30: field_sel = DBG_BAD_CODEC_WORDS;                          // bad codec words
        7'd31: field_sel = DBG_STATUS_REQUESTS;                          // status requests
        7'd64: begin field_sel = DBG_AUDIO_FRAMES; field_len = 3'd4; end // audio frames
        7'd65: begin field_sel = SEL_NONE; field_len = 3'd4; end         // (the CRC)
        default: field_sel = DBG_CODEC_REGISTERS + {1'b0, field - 7'd32}; // 32-63: codec registers
        endcase
    end
    assign sel = field_sel;

    localparam [2:0] S_IDLE = 3'd0, S_START = 3'd1, S_FIELD = 3'd2, S_BYTE = 3'd3,
                     S_STUFF = 3'd4, S_END = 3'd5;

    reg [2:0]  state;
    reg [1:0]  marker;      // marker byte within the start or end marker
    reg [31:0] value;       // the field's bytes still to send, next in bits 7..0
    reg [2:0]  left;        // bytes of the field still to send, this one included
    reg [31:0] crc;
    reg [7:0]  crc_byte;    // bits still to fold into crc, next in bit 0
    reg [3:0]  crc_bits;
    reg        pending;
    reg [TIMER_W-1:0] timer;

    assign busy = pending || state != S_IDLE;

    wire tick = timer == LAST_TICK;
    wire crc_field = field == FIELDS - 7'd1;

    always @(posedge clk) begin
        tx_start <= 1'b0;
        if (rst) begin
            state <= S_IDLE;
            marker <= 2'd0;
            field <= 7'd0;
            value <= 32'd0;
            left <= 3'd0;
            crc <= 32'hFFFFFFFF;
            crc_byte <= 8'd0;
            crc_bits <= 4'd0;
            pending <= 1'b0;
            timer <= {TIMER_W{1'b0}};
            tx_data <= 8'd0;
        end else begin
            timer <= tick ? {TIMER_W{1'b0}} : timer + TIMER_ONE;
            if (request || tick)
                pending <= 1'b1;

            // The CRC takes one bit a clock, far within a byte's time on the line.
            if (crc_bits != 4'd0) begin
                crc <= (crc >> 1) ^ ((crc[0] ^ crc_byte[0]) ? 32'hEDB88320 : 32'd0);
                crc_byte <= crc_byte >> 1;
                crc_bits <= crc_bits - 4'd1;
            end

            case (state)
            S_IDLE:
                if (pending) begin
                    pending <= request || tick;
                    crc <= 32'hFFFFFFFF;
                    field <= 7'd0;
                    marker <= 2'd0;
                    state <= S_START;
                end
            S_START:
                if (tx_ready && !tx_start) begin
                    tx_start <= 1'b1;
                    tx_data <= marker == 2'd0 ? 8'h1B : 8'h00;
                    marker <= marker + 2'd1;
                    if (marker == 2'd1)
                        state <= S_FIELD;
                end
            S_FIELD:
                // The CRC has taken every byte before this field by now (it runs far ahead
                // of the line), so the CRC field reads it whole.
                if (crc_bits == 4'd0) begin
                    value <= crc_field ? ~crc : word;
                    left <= field_len;
                    state <= S_BYTE;
                end
            S_BYTE:
                if (tx_ready && !tx_start) begin
                    tx_start <= 1'b1;
                    tx_data <= value[7:0];
                    if (!crc_field) begin
                        crc_byte <= value[7:0];
                        crc_bits <= 4'd8;
                    end
                    if (value[7:0] == 8'h1B)
                        state <= S_STUFF;
                    else
                        state <= next_after_byte(left, crc_field);
                    value <= value >> 8;
                    left <= left - 3'd1;
                    if (left == 3'd1)
                        field <= field + 7'd1;
                end
            S_STUFF:
                if (tx_ready && !tx_start) begin
                    tx_start <= 1'b1;
                    tx_data <= 8'h1B;
                    // left and field already count the byte this doubles.
                    state <= left == 3'd0 ? (field == FIELDS ? S_END : S_FIELD) : S_BYTE;
                end
            S_END:
                if (tx_ready && !tx_start) begin
                    tx_start <= 1'b1;
                    tx_data <= marker == 2'd2 ? 8'h1B : 8'h01;
                    marker <= marker + 2'd1;
                    if (marker == 2'd3)
                        state <= S_IDLE;
                end
            default:
                state <= S_IDLE;
            endcase
        end
    end

    // After a byte that is not doubled: the next byte of the field, the next field, or the end.
    function [2:0] next_after_byte(input [2:0] bytes_left, input last_field);
        if (bytes_left != 3'd1)
            next_after_byte = S_BYTE;
        else if (last_field)
            next_after_byte = S_END;
        else
            next_after_byte = S_FIELD;
    endfunction
endmodule

`default_nettype wire
